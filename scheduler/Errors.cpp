/*
 * Turns failed HRESULTs and runtime error numbers into thrown ComError values that carry a
 * wide-character description, and publishes errors as the thread's COM error info. Check throws
 * only on a failure code, and Raise takes its text from the system message for the code.
 * RaiseRuntime and the overflow report build their code with RuntimeErrorHresult and take fixed
 * English text from RuntimeDescription. ReportArgumentOverflow publishes through PublishError and
 * also fills an IDispatch-style EXCEPINFO.
 */
#include "scheduler/Errors.h"

#include "base/ComPtr.h"
#include "base/SystemText.h"

namespace vornak {

namespace {

// Converts from the ANSI code page in two passes: the first call only measures, the second fills.
// Empty input returns early because a zero-length conversion reports failure.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

// The HRESULT's bits are passed as a DWORD message id. When the system has no text for the code,
// the generic "Automation error" is used instead.
std::wstring SystemDescription(HRESULT hr) {
    const std::string text = base::SystemMessage(static_cast<DWORD>(hr));
    return text.empty() ? L"Automation error" : Widen(text);
}

// Numbers not listed here all share the generic application-defined text.
const wchar_t* RuntimeDescription(int number) {
    switch (number) {
        case kInvalidProcedureCall:
            return L"Invalid procedure call or argument";
        case kOverflow:
            return L"Overflow";
        case kSubscriptOutOfRange:
            return L"Subscript out of range";
        case kTypeMismatch:
            return L"Type mismatch";
        default:
            return L"Application-defined or object-defined error";
    }
}

}  // namespace

// Places the number in the code field under the control facility with the error bit set; for
// example, 1000 gives 0x800A03E8.
HRESULT RuntimeErrorHresult(int number) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number); }

// Success codes, S_FALSE included, return without throwing.
void Check(HRESULT hr) {
    if (FAILED(hr)) Raise(hr);
}

void Raise(HRESULT hr) { throw ComError{hr, SystemDescription(hr)}; }

void RaiseRuntime(int number) { throw ComError{RuntimeErrorHresult(number), RuntimeDescription(number)}; }

void RaiseInvalidTriggerType() { throw ComError{kInvalidTriggerType, L"Invalid trigger type"}; }

void RaiseInvalidTaskName(const std::wstring& why) { throw ComError{kInvalidTaskName, L"Invalid task name: " + why}; }

// Returns DISP_E_EXCEPTION so an Invoke caller reads the details from EXCEPINFO. A null EXCEPINFO
// still gets the error published. The structure is zeroed first so that no other field keeps stale
// data, and the caller receives the two BSTRs.
HRESULT ReportArgumentOverflow(const IID& iid, const wchar_t* source, EXCEPINFO* exception) {
    const ComError error{RuntimeErrorHresult(kOverflow), RuntimeDescription(kOverflow)};
    PublishError(iid, source, error);
    if (exception) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(source);
        exception->bstrDescription = SysAllocString(error.description.c_str());
        exception->scode = error.hr;
    }
    return DISP_E_EXCEPTION;
}

// When CreateErrorInfo fails, nothing is published and no error is thrown. SetErrorInfo with a
// reserved 0 makes this the calling thread's current error object.
void PublishError(const IID& iid, const wchar_t* source, const ComError& error) {
    base::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(error.description.c_str()));
    base::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.putAs<void>()))) SetErrorInfo(0, info.get());
}

}  // namespace vornak
