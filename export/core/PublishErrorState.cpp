/*
 * Keeps the last publishing error in one process-wide object behind a mutex, with free functions
 * that forward to it so callers never handle the instance. A run announces each step with SetStep,
 * and SetKind fixes the current step as the error's step. Reset clears every field, the current
 * step included.
 */
#include "export/core/PublishErrorState.h"

#include "export/core/TextConversions.h"

PublishErrorState& PublishErrorState::Instance() {
    // A function-local static, so C++ initialises it exactly once even when the first calls come
    // from two threads.
    static PublishErrorState state;
    return state;
}

void PublishErrorState::SetStep(int32_t step) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_step = step;
}

void PublishErrorState::SetKind(int32_t kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_kind = kind;
    // The step is copied at the moment of the error: after SetStep(5) and SetKind(11), a later
    // SetStep(6) still leaves ErrorStep at 5.
    m_errorStep = m_step;
}

void PublishErrorState::SetCode(int32_t code) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_code = code;
}

void PublishErrorState::SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_text = text;
}

void PublishErrorState::SetHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_host = host;
}

void PublishErrorState::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_step = m_errorStep = m_kind = m_code = 0;
    m_text.clear();
    m_host.clear();
}

int32_t PublishErrorState::ErrorStep() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_errorStep;
}

int32_t PublishErrorState::Kind() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kind;
}

int32_t PublishErrorState::Code() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_code;
}

// Strings are returned by value, so the copy is taken while the lock is held and stays valid after
// it is released.
std::string PublishErrorState::Text() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}

std::string PublishErrorState::Host() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_host;
}

void SetPublishStep(int32_t step) {
    PublishErrorState::Instance().SetStep(step);
}
void SetPublishErrorKind(int32_t kind) {
    PublishErrorState::Instance().SetKind(kind);
}
void SetPublishErrorCode(int32_t code) {
    PublishErrorState::Instance().SetCode(code);
}
void SetPublishErrorText(const std::string& text) {
    PublishErrorState::Instance().SetText(text);
}
void SetPublishErrorHost(const std::string& host) {
    PublishErrorState::Instance().SetHost(host);
}
void ResetPublishError() {
    PublishErrorState::Instance().Reset();
}
int32_t GetPublishErrorStep() {
    return PublishErrorState::Instance().ErrorStep();
}
int32_t GetPublishErrorKind() {
    return PublishErrorState::Instance().Kind();
}
int32_t GetPublishErrorCode() {
    return PublishErrorState::Instance().Code();
}
std::string GetPublishErrorText() {
    // The conversion works on the returned copy; the stored text is not changed.
    return ConvertLineBreaks(PublishErrorState::Instance().Text());
}
std::string GetPublishErrorHost() {
    return PublishErrorState::Instance().Host();
}
