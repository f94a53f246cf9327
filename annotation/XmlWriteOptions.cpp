#include "annotation/XmlWriteOptions.h"

const XmlWriteOptions& DefaultXmlWriteOptions() {
    static const XmlWriteOptions options{true, true, '"', &DefaultXmlEntityTable(), 0};
    return options;
}
