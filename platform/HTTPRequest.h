#pragma once

#include "platform/HttpClient.h"

#include <string>

// One HTTP exchange with a host: GET of a path with an optional form text as the query.
// Service hosts come from settings; https is always verified.
class HTTPRequest {
public:
    HTTPRequest() = default;

    // Sends a GET for the path (followed by "?" and the form text when that is not empty) with the
    // header text; stores the status code. True with the decoded body in body; false, body untouched,
    // when the exchange fails, is cancelled, or the answer is larger than the size cap.
    // The status code is not tested: an error page is a body like any other.
    bool Get(std::string& body);

    // Adds "name=value" (value URL-encoded when m_bUrlEncode) to the form text.
    void AddFormValue(const std::string& name, const std::string& value);

    std::string BuildUrl() const;

    std::string m_strHost;
    std::string m_strPath;
    std::string m_strHeaders; // "Name: value" lines separated by CR LF
    std::string m_strForm;
    bool m_bSecure = false;
    int m_nPort = 0; // 0: 80, or 443 when secure
    bool m_bUrlEncode = true;
    long m_nStatus = 0;
    platform::HttpOptions m_options;
    platform::HttpResult m_lastResult = platform::HttpResult::Ok;
};
