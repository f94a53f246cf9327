#pragma once

#include "platform/FileOperation.h"

#include <QString>

// Why a file or folder operation was refused or failed, as a sentence for the user. badNameText is
// the string-table text that tells what a valid name of the item is (a folder's or a file's).
QString FileOpReason(const platform::FileOpResult& result, unsigned badNameText);
