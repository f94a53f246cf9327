#include "platform/HTTPRequest.h"

#include <sstream>

bool HTTPRequest::AddHeader(const std::string& name, const std::string& value) {
    HeaderText += name + ": " + value + "\r\n";
    return true;
}

bool HTTPRequest::AddField(const std::string& name, const std::string& value) {
    if (!FormText.empty())
        FormText += '&';
    FormText += name + "=" + (EncodeValues ? platform::PercentEncodeAll(value) : value);
    return true;
}

bool HTTPRequest::AddField(const std::string& name, int value) {
    if (!FormText.empty())
        FormText += '&';
    FormText += name + "=" + std::to_string(value);
    return true;
}

std::string HTTPRequest::BuildUrl(bool withQuery) const {
    std::string url = Secure ? "https://" : "http://";
    url += Host;
    if (Port > 0)
        url += ":" + std::to_string(Port);
    if (Path.empty() || Path.front() != '/')
        url += '/';
    url += Path;
    if (withQuery && !FormText.empty())
        url += "?" + FormText;
    return url;
}

std::vector<std::string> HTTPRequest::HeaderLines() const {
    std::vector<std::string> headers;
    std::istringstream lines(HeaderText);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            headers.push_back(line);
    }
    return headers;
}

bool HTTPRequest::Finish(platform::HttpResult result, platform::HttpResponse& response, std::string& body) {
    m_lastResult = result;
    if (result != platform::HttpResult::Ok)
        return false;
    StatusCode = int(response.status);
    body = std::move(response.body);
    return true;
}

bool HTTPRequest::Get(std::string& body) {
    platform::HttpResponse response;
    return Finish(platform::HttpGet(BuildUrl(true), HeaderLines(), m_options, response), response, body);
}

bool HTTPRequest::PostForm(std::string& body) {
    AddHeader("Content-Type", "application/x-www-form-urlencoded");
    platform::HttpResponse response;
    return Finish(platform::HttpPost(BuildUrl(false), HeaderLines(), FormText, m_options, response), response,
                  body);
}

bool HTTPRequest::PostData(const std::string& data, std::string& body) {
    platform::HttpResponse response;
    return Finish(platform::HttpPost(BuildUrl(false), HeaderLines(), data, m_options, response), response,
                  body);
}
