/*
 * Holds one installed function per link in file-local storage. Each Set call replaces that
 * function, and each call-through forwards to it or, when none is installed, returns the fallback
 * answer. Own-change notes share a nesting count and a kept list. While an OwnChanges object
 * lives, notes pile up, and when the outermost one ends the whole list goes to the follower in one
 * call. Outside any run, each note goes on alone at once.
 */
#include "core/Wiring.h"

namespace wiring {
namespace {
GetMessageFn g_getMessage;
MsgBoxOKFn g_msgBoxOK;
StatusPanelFn g_languagePanel;
EndProgressFn g_endProgress;
LoadDefinitionsFn g_loadDefinitions;
DecryptFn g_decrypt;
EncryptFn g_encrypt;
ShowPasswordDialogFn g_showPasswordDialog;
// The entry lives here so the dialog and its caller share one text through the reference
// PasswordEntry returns.
std::string g_passwordEntry;
OwnChangeFn g_ownChange;
}  // namespace

void SetGetMessage(GetMessageFn fn) { g_getMessage = std::move(fn); }
std::string GetMessage(const std::string& id, const std::string& fallback) {
    return g_getMessage ? g_getMessage(id, fallback) : fallback;
}

void SetMsgBoxOK(MsgBoxOKFn fn) { g_msgBoxOK = std::move(fn); }
long MsgBoxOK(const std::string& prompt, const std::string& title) {
    // 1 stands for OK, so an uninstalled box reads as acknowledged.
    return g_msgBoxOK ? g_msgBoxOK(prompt, title) : 1;
}

void SetLanguagePanel(StatusPanelFn fn) { g_languagePanel = std::move(fn); }
void ShowLanguagePanel(const std::string& text) {
    if (g_languagePanel) g_languagePanel(text);
}

void SetEndProgress(EndProgressFn fn) { g_endProgress = std::move(fn); }
void EndProgress() {
    if (g_endProgress) g_endProgress();
}

void SetLoadDefinitions(LoadDefinitionsFn fn) { g_loadDefinitions = std::move(fn); }
void LoadDefinitions() {
    if (g_loadDefinitions) g_loadDefinitions();
}

void SetDecrypt(DecryptFn fn) { g_decrypt = std::move(fn); }
bool Decrypt(const std::string& stored, std::string& plain) {
    if (g_decrypt) return g_decrypt(stored, plain);
    // plain is cleared so a false return never leaves an earlier value for the caller to read.
    plain.clear();
    return false;
}

void SetEncrypt(EncryptFn fn) { g_encrypt = std::move(fn); }
bool Encrypt(const std::string& plain, std::string& stored) {
    stored.clear();
    // stored is cleared first and an empty result counts as failure, so true always comes with a
    // non-empty text, even from a function that answers true without writing anything.
    return g_encrypt && g_encrypt(plain, stored) && !stored.empty();
}

std::string& PasswordEntry() { return g_passwordEntry; }
void SetShowPasswordDialog(ShowPasswordDialogFn fn) { g_showPasswordDialog = std::move(fn); }
void ShowPasswordDialog() {
    if (g_showPasswordDialog) g_showPasswordDialog();
}

void SetOwnChangeFollower(OwnChangeFn fn) { g_ownChange = std::move(fn); }
namespace {
// Depth of nested OwnChanges objects; while it is above zero, notes go to g_ownKept instead of the
// follower.
int g_ownRuns = 0;
std::vector<OwnChange> g_ownKept;

void HandOn(const std::vector<OwnChange>& changes) {
    if (!g_ownChange) return;
    try {
        g_ownChange(changes);
    } catch (...) {
        // The change is done; a follower that fails must not turn it into a failure.
    }
}
}  // namespace

void NoteOwnChange(const OwnChange& change) {
    // push_back returns void, so returning its call keeps the note and ends here.
    if (g_ownRuns > 0) return g_ownKept.push_back(change);
    HandOn({change});
}

OwnChanges::OwnChanges() { ++g_ownRuns; }
OwnChanges::~OwnChanges() {
    // Only the outermost run hands on. With two nested runs, the inner destructor takes the count
    // from 2 to 1 and returns.
    if (--g_ownRuns > 0) return;
    // Handed on even when none was noted: the checks that waited run then.
    std::vector<OwnChange> changes;
    // The swap empties g_ownKept before the follower runs. Notes the follower makes now, with the
    // count at 0, go on by themselves and not into this list.
    changes.swap(g_ownKept);
    HandOn(changes);
}
bool OwnChangesOpen() { return g_ownRuns > 0; }
void NoteOwnValueChange(HKEY root, const std::string& keyPath, const std::string& valueName) {
    NoteOwnChange({OwnChange::Kind::Value, root, keyPath, valueName});
}
void NoteOwnKeyChange(HKEY root, const std::string& keyPath) {
    NoteOwnChange({OwnChange::Kind::Key, root, keyPath, {}});
}
// A file has no root key; its full path fills the path field.
void NoteOwnFileChange(const std::string& path) { NoteOwnChange({OwnChange::Kind::File, nullptr, path, {}}); }

}  // namespace wiring
