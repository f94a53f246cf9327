/*
 * RecordError keeps only the first error; later calls leave its position, code and text untouched.
 */
#include "annotation/XmlParseOptions.h"

#include <utility>

void XmlParseOptions::RecordError(std::int32_t code, std::size_t position, std::string text) {
    if (errorFlag)
        return;
    errorFlag = true;
    errorPosition = position;
    errorCode = code;
    errorText = std::move(text);
}
