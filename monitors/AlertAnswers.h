#pragma once
// The user's two answers to guard alerts: authorize (the item joins its guard's snapshot) and undo
// (the change is taken back in the registry, the file system or the browser settings). Undo touches
// only the places the guards watch, whatever the store says.
#include <functional>
#include <vector>

#include "monitors/AlertStore.h"

namespace monitors {

struct AlertRow {
    GuardAlert alert;
    bool checked = false;
};

enum class Answer { Authorize, Undo };

// Answers every checked row. A handled row leaves the list; a row whose answer failed stays, with
// its check mark, and the failure is logged ("Method: Alerts cmdAuthorize_Click" or "Method: Alerts
// cmdDelete_Click"). Then the store is rewritten from the rows left: by `save` when given (the
// alerts window's own rewrite, told which alerts were handled), else by SaveAlertStore; a failure
// there is logged the same way. Returns the number of rows handled; *failures, when given, gets
// "<item>: <why>" for each row whose answer failed, for the user.
int AnswerCheckedRows(std::vector<AlertRow>& rows, Answer answer,
                      const std::function<void(const std::vector<GuardAlert>& handled)>& save = {},
                      std::vector<std::string>* failures = nullptr);

// One alert; true when it is handled (its row leaves the list). Throws base::RuntimeError for a
// failure, and for an alert that names no watched place.
bool AuthorizeOne(const GuardAlert& alert);
bool UndoOne(const GuardAlert& alert);

}  // namespace monitors
