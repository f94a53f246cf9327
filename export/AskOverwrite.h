#pragma once

#include <string>

// The overwrite question of a gallery export for an existing target: IDC_OVERWRITE,
// IDC_OVERWRITE_ALL, IDC_SKIP, IDC_SKIP_ALL or IDCANCEL. User-interface thread only; a wizard's
// reporter reaches it through RunOnUiThread.
int AskOverwrite(const std::string& path);
