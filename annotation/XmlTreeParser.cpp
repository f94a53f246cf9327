// Loading text into an XML tree: a forgiving single-pass scanner over a byte text. Every step
// returns the next position, or nothing when the load fails. The element loop keeps its own stack
// of open elements instead of recursing, and refuses nesting deeper than kXmlMaxDepth.

#include "annotation/XmlScan.h"
#include "annotation/XmlTreeDoc.h"
#include "annotation/XmlTreeNode.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlTreeParser {
public:
    XmlTreeParser(std::string_view text, XmlParseOptions& options)
        : m_text(text.substr(0, text.find('\0'))), m_options(options) {}

    std::optional<std::size_t> LoadElement(XmlTreeNode& top, std::size_t pos);
    std::optional<std::size_t> LoadDocument(XmlTreeDoc& doc);

private:
    enum class StartKind { Failed, Complete, Open };
    struct Start {
        StartKind kind;
        std::size_t pos;
        bool named;
    };
    enum class Step { Failed, Closed, Continue };
    struct ValueRun {
        std::size_t start;
        std::size_t end;
        bool quoted;
    };
    struct Frame {
        XmlTreeNode* node;
        std::unique_ptr<XmlTreeNode> owned;
    };

    Start LoadStart(XmlTreeNode& node, std::size_t pos);
    Step AfterChild(XmlTreeNode& node, std::size_t& pos);
    static void Unwind(std::vector<Frame>& stack);

    std::optional<std::size_t> LoadAttributes(XmlTreeNode& node, std::size_t pos, bool bounded,
                                              std::size_t bound);
    std::optional<std::size_t> LoadOtherNodes(XmlTreeNode& node, bool& stop, std::size_t pos);
    std::size_t LoadProcessingInstruction(XmlTreeNode& node, std::size_t pos);
    std::size_t LoadMarked(XmlTreeNode& node, std::size_t pos, std::string_view open, std::string_view close,
                           XmlNodeType type, std::string_view name);
    ValueRun ScanValue(std::size_t pos, std::size_t limit) const;
    std::size_t ReadTextRun(XmlTreeNode& node, std::size_t pos);
    void SetDecoded(std::string& target, std::string_view run);

    bool StartsWith(std::size_t pos, std::string_view marker, bool ignoreCase) const;
    std::size_t FindAny(std::size_t pos, std::string_view chars, std::size_t limit) const;
    static std::unique_ptr<XmlTreeNode> NewChild(XmlTreeNode& parent, XmlNodeType type);

public:
    static bool MatchesLoad(XmlTreeDoc& doc, const XmlWriteOptions& writeOptions,
                            const XmlParseOptions& parseOptions);

private:

    std::string_view m_text;
    XmlParseOptions& m_options;
};

namespace {

char LowerAsciiChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool XmlTreeParser::StartsWith(std::size_t pos, std::string_view marker, bool ignoreCase) const {
    if (pos > m_text.size() || m_text.size() - pos < marker.size())
        return false;
    for (std::size_t i = 0; i < marker.size(); ++i) {
        const char c = m_text[pos + i];
        if (ignoreCase ? LowerAsciiChar(c) != LowerAsciiChar(marker[i]) : c != marker[i])
            return false;
    }
    return true;
}

// First position in [pos, limit) holding one of chars, or npos.
std::size_t XmlTreeParser::FindAny(std::size_t pos, std::string_view chars, std::size_t limit) const {
    for (; pos < limit; ++pos)
        if (chars.find(m_text[pos]) != std::string_view::npos)
            return pos;
    return std::string_view::npos;
}

std::unique_ptr<XmlTreeNode> XmlTreeParser::NewChild(XmlTreeNode& parent, XmlNodeType type) {
    auto node = std::make_unique<XmlTreeNode>();
    node->m_parent = &parent;
    node->m_document = parent.m_document;
    node->m_type = type;
    return node;
}

void XmlTreeParser::SetDecoded(std::string& target, std::string_view run) {
    XmlSetValue(target, run, m_options.trimValues, m_options.escapeChar);
    if (m_options.decodeEntities && m_options.entityTable)
        target = m_options.entityTable->Decode(target);
}

// A text run ends at the first '<' or at the end; a backslash steps over the character after it.
std::size_t XmlTreeParser::ReadTextRun(XmlTreeNode& node, std::size_t pos) {
    const std::size_t n = m_text.size();
    std::size_t end = std::min(pos, n);
    while (end < n && m_text[end] != '<')
        end += (m_text[end] == '\\' && end + 1 < n) ? 2 : 1;
    SetDecoded(node.m_value, m_text.substr(std::min(pos, n), end - std::min(pos, n)));
    if (m_options.decodeEntities && m_options.entityTable)
        node.m_valueDecoded = true;
    return end;
}

// The start tag and the text after it; Open means the element's child loop must follow.
XmlTreeParser::Start XmlTreeParser::LoadStart(XmlTreeNode& node, std::size_t pos) {
    const std::size_t n = m_text.size();
    node.Clear();
    const std::size_t lt = m_text.find('<', std::min(pos, n));
    if (lt == std::string_view::npos)
        return {StartKind::Failed, 0, false};
    if (lt + 1 < n && m_text[lt + 1] == '/')
        return {StartKind::Complete, lt, false};

    bool stop = false;
    const std::optional<std::size_t> other = LoadOtherNodes(node, stop, lt);
    if (!other)
        return {StartKind::Failed, 0, false};
    if (stop)
        return {StartKind::Complete, *other, false};

    // Whatever character stands at the position reached is taken as the '<'.
    const std::size_t nameStart = std::min(*other + 1, n);
    const std::size_t nameEnd = FindAny(nameStart, " />\t\r\n", n);
    if (nameEnd == std::string_view::npos)
        return {StartKind::Failed, 0, false};
    node.m_name.assign(m_text.substr(nameStart, nameEnd - nameStart));

    const std::optional<std::size_t> attrEnd = LoadAttributes(node, nameEnd, false, n);
    if (!attrEnd)
        return {StartKind::Failed, 0, true};
    std::size_t p = *attrEnd;
    if (m_text[p] == '/') {
        if (p + 1 < n && m_text[p + 1] == '>')
            return {StartKind::Complete, p + 2, true};
        m_options.RecordError(XmlErrorElementNotClosed, p + 1, "Element must be closed.");
        return {StartKind::Failed, 0, true};
    }
    ++p; // past '>'
    if (XmlIsBlank(node.m_value))
        p = ReadTextRun(node, p);
    return {StartKind::Open, p, true};
}

// What follows a child: the element's end tag, or a text run while its value is still blank.
XmlTreeParser::Step XmlTreeParser::AfterChild(XmlTreeNode& node, std::size_t& pos) {
    const std::size_t n = m_text.size();
    if (StartsWith(pos, "</", false)) {
        const std::size_t nameStart = XmlSkipSpace(m_text, pos + 2);
        const std::size_t nameEnd = FindAny(nameStart, " >", n);
        if (nameEnd == std::string_view::npos) {
            m_options.RecordError(XmlErrorEndTagUnterminated, nameStart,
                                  "it must be closed with </" + node.m_name + ">");
            return Step::Failed;
        }
        const std::string_view name = m_text.substr(nameStart, nameEnd - nameStart);
        pos = nameEnd + 1;
        if (name == node.m_name)
            return Step::Closed;
        if (m_options.tolerateMismatchedEndTags)
            return Step::Continue;
        m_options.RecordError(XmlErrorEndTagMismatch, pos,
                              "'<" + node.m_name + "> ... </" + std::string(name) + ">' is not wel-formed.");
        return Step::Failed;
    }
    // Only a blank value takes a later run; once text was read, further runs are skipped. The
    // position is looked at first so that a long blank value is not rescanned after every child.
    if ((pos >= n || m_text[pos] != '<') && XmlIsBlank(node.m_value))
        pos = ReadTextRun(node, pos);
    return Step::Continue;
}

// A failed load keeps the named elements read so far, each appended to its parent.
void XmlTreeParser::Unwind(std::vector<Frame>& stack) {
    while (stack.size() > 1) {
        Frame done = std::move(stack.back());
        stack.pop_back();
        stack.back().node->AppendChild(std::move(done.owned));
    }
}

std::optional<std::size_t> XmlTreeParser::LoadElement(XmlTreeNode& top, std::size_t pos) {
    const Start start = LoadStart(top, pos);
    if (start.kind == StartKind::Failed)
        return std::nullopt;
    if (start.kind == StartKind::Complete)
        return start.pos;

    std::vector<Frame> stack;
    stack.push_back({&top, nullptr});
    std::size_t p = start.pos;
    for (;;) {
        XmlTreeNode& node = *stack.back().node;
        Step step = Step::Closed; // an element left open at the end of the text is accepted
        if (p < m_text.size()) {
            std::unique_ptr<XmlTreeNode> child = NewChild(node, node.m_type);
            const Start loaded = LoadStart(*child, p);
            if (loaded.kind == StartKind::Open) {
                if (stack.size() >= kXmlMaxDepth) {
                    Unwind(stack);
                    return std::nullopt;
                }
                XmlTreeNode* raw = child.get();
                stack.push_back({raw, std::move(child)});
                p = loaded.pos;
                continue;
            }
            if (loaded.named)
                node.AppendChild(std::move(child));
            if (loaded.kind == StartKind::Failed) {
                Unwind(stack);
                return std::nullopt;
            }
            p = loaded.pos;
            step = AfterChild(node, p);
        }
        while (step != Step::Continue) {
            if (step == Step::Failed) {
                Unwind(stack);
                return std::nullopt;
            }
            if (stack.size() == 1)
                return p;
            Frame done = std::move(stack.back());
            stack.pop_back();
            XmlTreeNode& parent = *stack.back().node;
            parent.AppendChild(std::move(done.owned));
            step = AfterChild(parent, p);
        }
    }
}

std::optional<std::size_t> XmlTreeParser::LoadAttributes(XmlTreeNode& node, std::size_t pos, bool bounded,
                                                         std::size_t bound) {
    const std::size_t n = m_text.size();
    // A processing instruction's attributes never reach past its end marker.
    const std::size_t limit = bounded ? std::min(bound, n) : n;
    std::size_t p = pos;
    for (;;) {
        if (p >= n)
            return std::nullopt;
        p = XmlSkipSpace(m_text, p);
        if (bounded) {
            if (p >= limit)
                return p;
        } else if (p < n && (m_text[p] == '>' || m_text[p] == '/')) {
            return p;
        }

        const std::size_t nameEnd = FindAny(p, " =", limit);
        if (nameEnd == std::string_view::npos) {
            m_options.RecordError(XmlErrorAttribute, p, "<" + node.m_name + "> attribute has error ");
            return std::nullopt;
        }
        XmlTreeAttr* attr = node.AddAttr(m_text.substr(p, nameEnd - p), {});
        p = XmlSkipSpace(m_text, nameEnd);
        if (p >= n || m_text[p] != '=')
            continue;

        const ValueRun run = ScanValue(XmlSkipSpace(m_text, p + 1), limit);
        std::string value;
        SetDecoded(value, m_text.substr(run.start, run.end - run.start));
        attr->SetValue(value);
        p = (run.quoted && run.end < limit) ? run.end + 1 : run.end;
    }
}

// A quoted value runs to the same quote (a backslash steps over the character after it); an
// unquoted one to the first space or '>'. Neither reaches past limit.
XmlTreeParser::ValueRun XmlTreeParser::ScanValue(std::size_t pos, std::size_t limit) const {
    if (pos < limit && (m_text[pos] == '"' || m_text[pos] == '\'')) {
        const char quote = m_text[pos];
        std::size_t end = pos + 1;
        while (end < limit && m_text[end] != quote)
            end += (m_text[end] == '\\' && end + 1 < limit) ? 2 : 1;
        return {pos + 1, end, true};
    }
    const std::size_t end = FindAny(pos, " >", limit);
    if (end == std::string_view::npos)
        return {std::min(pos, limit), limit, false};
    return {pos, end, false};
}

std::optional<std::size_t> XmlTreeParser::LoadOtherNodes(XmlTreeNode& node, bool& stop, std::size_t pos) {
    stop = false;
    const bool nested = node.m_parent && node.m_parent->m_type != XmlNodeType::Document;
    std::size_t p = pos;
    bool consumed = true;
    while (consumed) {
        consumed = false;
        p = XmlSkipSpace(m_text, p);
        if (StartsWith(p, "<?", true)) {
            p = LoadProcessingInstruction(node, p);
            if (nested) {
                stop = true;
                return p;
            }
            consumed = true;
        }
        p = XmlSkipSpace(m_text, p);
        if (StartsWith(p, "<!--", false)) {
            p = LoadMarked(node, p, "<!--", "-->", XmlNodeType::Comment, "#COMMENT");
            if (nested) {
                stop = true;
                return p;
            }
            consumed = true;
        }
        p = XmlSkipSpace(m_text, p);
        if (StartsWith(p, "<![CDATA[", true)) {
            p = LoadMarked(node, p, "<![CDATA[", "]]>", XmlNodeType::CData, "#CDATA");
            if (nested) {
                stop = true;
                return p;
            }
            consumed = true;
        }
    }
    return p;
}

// Processing instructions always belong to the document, at whatever depth they stand.
std::size_t XmlTreeParser::LoadProcessingInstruction(XmlTreeNode& node, std::size_t pos) {
    const std::size_t n = m_text.size();
    std::size_t after = n;
    const std::size_t marker = XmlFindEscaped(m_text, pos + 2, "?>", m_options.escapeChar, &after);
    XmlTreeDoc* doc = node.m_document;
    if (!doc)
        return after;

    auto pi = NewChild(*doc, XmlNodeType::ProcessingInstruction);
    const std::size_t nameStart = pos + 2;
    std::size_t nameEnd = FindAny(nameStart, " ?>", n);
    if (nameEnd == std::string_view::npos)
        nameEnd = n;
    pi->m_name.assign(m_text.substr(nameStart, nameEnd - nameStart));
    LoadAttributes(*pi, nameEnd, true, marker);
    doc->AppendChild(std::move(pi));
    return after;
}

// A comment or CDATA section: its raw text becomes a child of the loading node's parent.
std::size_t XmlTreeParser::LoadMarked(XmlTreeNode& node, std::size_t pos, std::string_view open,
                                      std::string_view close, XmlNodeType type, std::string_view name) {
    const std::size_t start = pos + open.size();
    std::size_t after = m_text.size();
    const std::size_t marker = XmlFindEscaped(m_text, start, close, m_options.escapeChar, &after);
    XmlTreeNode* container = node.m_parent;
    if (!container)
        return after;
    auto child = NewChild(*container, type);
    child->m_name.assign(name);
    child->m_value.assign(m_text.substr(start, marker - start));
    container->AppendChild(std::move(child));
    return after;
}

std::optional<std::size_t> XmlTreeParser::LoadDocument(XmlTreeDoc& doc) {
    auto root = NewChild(doc, XmlNodeType::Element);
    const std::optional<std::size_t> end = LoadElement(*root, 0);
    if (!end)
        return std::nullopt;
    XmlTreeNode* placed = doc.AppendChild(std::move(root));
    bool stop = false;
    const std::optional<std::size_t> after = LoadOtherNodes(*placed, stop, *end);
    return after ? after : end;
}

namespace {

// The characters of a name the load reads back whole: letters, digits and "_:.-".
constexpr std::array<bool, 256> kPlainNameChars = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '_' || c == ':' || c == '.' || c == '-';
    return plain;
}();

bool IsPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return kPlainNameChars[static_cast<unsigned char>(c)];
    });
}

// A value the load reads back unchanged: nothing that ends a text run or a quoted value, starts an
// escape or an entity, or ends the text; with trimming, no white space at either end.
bool IsPlainValue(std::string_view value, bool trimmed) {
    for (const char c : value)
        if (c == '<' || c == '&' || c == '\\' || c == '"' || c == '\0')
            return false;
    return !trimmed || value.empty() || (!XmlIsSpace(value.front()) && !XmlIsSpace(value.back()));
}

} // namespace

bool XmlTreeParser::MatchesLoad(XmlTreeDoc& doc, const XmlWriteOptions& writeOptions,
                                const XmlParseOptions& parseOptions) {
    const XmlEntityTable* table = &DefaultXmlEntityTable();
    if (writeOptions.newlineAndIndent || writeOptions.quote != '"' ||
        (writeOptions.encodeEntities && writeOptions.entityTable != table) || !parseOptions.decodeEntities ||
        parseOptions.entityTable != table || (parseOptions.escapeChar != '\\' && parseOptions.escapeChar != '\0'))
        return false;
    // One root element and nothing else: the load keeps only the first element of the text.
    if (!doc.m_attributes.empty() || !doc.m_value.empty() || doc.m_children.size() != 1)
        return false;
    doc.m_children.front()->m_parent = &doc;
    doc.m_children.front()->m_document = &doc;
    struct Frame {
        XmlTreeNode* node;
        std::size_t depth;
    };
    std::vector<Frame> stack{{doc.m_children.front().get(), 1}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        XmlTreeNode& node = *frame.node;
        if (node.m_type != XmlNodeType::Element || frame.depth >= kXmlMaxDepth || !IsPlainName(node.m_name) ||
            !IsPlainValue(node.m_value, parseOptions.trimValues))
            return false;
        for (const auto& attr : node.m_attributes)
            if (!IsPlainName(attr->GetName()) || !IsPlainValue(attr->GetValue(), parseOptions.trimValues))
                return false;
        // An element written with a start and an end tag is read with its text, which marks it.
        if (!node.m_children.empty() || node.HasValue())
            node.m_valueDecoded = true;
        for (const auto& child : node.m_children) {
            child->m_parent = &node;
            child->m_document = &doc;
            stack.push_back({child.get(), frame.depth + 1});
        }
    }
    return true;
}

bool XmlTreeDoc::MatchesItsLoad(const XmlWriteOptions& writeOptions, const XmlParseOptions& parseOptions) {
    return XmlTreeParser::MatchesLoad(*this, writeOptions, parseOptions);
}

std::optional<std::size_t> XmlTreeNode::Load(std::string_view text, std::size_t pos,
                                             XmlParseOptions& options) {
    return XmlTreeParser(text, options).LoadElement(*this, pos);
}

std::optional<std::size_t> XmlTreeDoc::Load(std::string_view text, XmlParseOptions* options) {
    return XmlTreeParser(text, options ? *options : ParseOptions()).LoadDocument(*this);
}
