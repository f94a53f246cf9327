#pragma once

#include <QString>

#include <string>

enum class IndexProblem;

// Opens the photo index in the data folder (start-up step of the application); problems the index
// reports are shown as messages on the user-interface thread.
void OpenPhotoIndex();

// The message for a problem the index reported about the database file at dbPath.
QString IndexProblemText(IndexProblem problem, const std::string& dbPath);
