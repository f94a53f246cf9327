#pragma once

#include "export/core/TextToken.h"

#include <QUrl>

// The address a link run opens: only http, https, ftp and mailto ("www." is read as http://).
// Empty for anything else, so that a link can never name a local file or a program.
QUrl LinkTargetUrl(const TextToken& token);
