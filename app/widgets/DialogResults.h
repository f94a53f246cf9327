#pragma once

// Results of the program's modal dialogs (the values callers compare with).
enum DialogResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    // CDlgMessageBox's "No"
    IDNO_MESSAGEBOX = 10,
    // COverwriteDlg's answers
    IDC_OVERWRITE = 1108,
    IDC_OVERWRITE_ALL = 1109,
    IDC_SKIP = 1110,
    IDC_SKIP_ALL = 1111,
};
