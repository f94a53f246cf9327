#include "platform/HTTPRequest.h"

#include <sstream>

std::string HTTPRequest::BuildUrl() const {
    std::string url = m_bSecure ? "https://" : "http://";
    url += m_strHost;
    if (m_nPort > 0)
        url += ":" + std::to_string(m_nPort);
    if (m_strPath.empty() || m_strPath.front() != '/')
        url += '/';
    url += m_strPath;
    if (!m_strForm.empty())
        url += "?" + m_strForm;
    return url;
}

bool HTTPRequest::Get(std::string& body) {
    std::vector<std::string> headers;
    std::istringstream lines(m_strHeaders);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            headers.push_back(line);
    }
    platform::HttpResponse response;
    m_lastResult = platform::HttpGet(BuildUrl(), headers, m_options, response);
    if (m_lastResult != platform::HttpResult::Ok)
        return false;
    m_nStatus = response.status;
    body = std::move(response.body);
    return true;
}

void HTTPRequest::AddFormValue(const std::string& name, const std::string& value) {
    if (!m_strForm.empty())
        m_strForm += '&';
    m_strForm += name + "=" + (m_bUrlEncode ? platform::UrlEncode(value) : value);
}
