#!/usr/bin/env python3
"""Test files of one folder are compiled joined (several .cpp files in one unit), so a name one file
declares at namespace scope is seen by the files after it. Two files declaring the same name, or a file
declaring a name a test header of the same program declares, could make a call or a constant quietly
resolve to the other file's. This lists every such name; it exits 1 if there is one.

usage: check-joined-names.py <tests folder>"""
import os
import re
import sys
from collections import defaultdict

IDENT = re.compile(r"[A-Za-z_]\w*")
USING_NS = re.compile(r"^\s*using\s+namespace\s+(\w+)\s*;", re.M)
NS_OPEN = re.compile(r"^\s*namespace\s+(\w+)\s*\{", re.M)


def strip_code(text):
    """Comments, string and character literals and preprocessor lines removed; newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24]) if c in 'RuUL' else None
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', i + m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1  # digit separator
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        line_start = c == "\n" or (line_start and c in " \t")
        i += 1
    return "".join(out)


def skip_angles(s, i):
    depth = 0
    while i < len(s):
        if s[i] == "<":
            depth += 1
        elif s[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_name(stmt):
    s = re.sub(r":\s+:", "::", " ".join(stmt.split()))
    # leading macros without a semicolon (Q_DECLARE_METATYPE(X), TEST(...)) and attributes
    while True:
        m = re.match(r"([A-Z][A-Z0-9_]+)\s*\(", s)
        if m:
            depth, i = 0, m.end() - 1
            while i < len(s):
                depth += s[i] == "("
                depth -= s[i] == ")"
                i += 1
                if depth == 0:
                    break
            s = s[i:].lstrip()
            continue
        if s.startswith("[["):
            s = s[s.find("]]") + 2:].lstrip()
            continue
        break
    while s.startswith("template"):
        s = s[skip_angles(s, s.find("<")):].lstrip()
    if not s:
        return None
    first = IDENT.match(s)
    if not first:
        return None
    word = first.group(0)
    if word in ("namespace", "static_assert", "friend", "extern") and not s.startswith("extern const"):
        return None
    if word == "using":
        m = re.match(r"using\s+(\w+)\s*=", s)
        return m.group(1) if m else None
    m = re.match(r"(?:(?:static|inline|constexpr|const|typedef)\s+)*(struct|class|union|enum)\s+"
                 r"(?:class\s+|struct\s+)?(?:\[\[[^\]]*\]\]\s*)?(\w+)", s)
    if m and not re.match(r"(struct|class|union|enum)\s+(class\s+|struct\s+)?\w+\s*[*&]", s[m.start(1):]):
        if m.group(2) in ("final",):
            return None
        # "struct X y = ..." declares y, "struct X {" or "struct X;" declares X
        rest = s[m.end():].lstrip()
        if not rest or rest[0] in "{:;" or rest.startswith("final"):
            return m.group(2)
    # a function or a variable: the identifier before the first top-level '(', '=', '[' or '{'
    depth_angle = 0
    cut = len(s)
    for i, ch in enumerate(s):
        if ch == "<":
            depth_angle += 1
        elif ch == ">" and depth_angle:
            depth_angle -= 1
        elif depth_angle == 0 and ch in "(=[{;":
            cut = i
            break
    head = s[:cut].rstrip()
    if "operator" in head.split()[-1:] or head.endswith("operator") or re.search(r"operator\W*$", head):
        return None
    m = re.search(r"(::\s*)?(~?\w+)\s*$", head)
    if not m or m.group(1) or m.group(2).startswith("~"):
        return None
    name = m.group(2)
    if name in ("const", "override", "noexcept", "final", "default", "delete", "return"):
        return None
    if head == name:  # a bare call or macro use
        return None
    return name


def strip_parens(s):
    """The text outside every pair of parentheses."""
    out, depth = [], 0
    for ch in s:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def namespace_names(path):
    """Names declared at namespace scope (any namespace, named or not) in one file."""
    text = strip_code(open(path, encoding="utf-8", errors="replace").read())
    names = set()
    stack = []  # True for a namespace block
    stmt = []
    named = False
    opened_by = []  # for each block: reset the statement when it closes
    for tok in re.finditer(r"\w+|\S", text):
        t = tok.group(0)
        at_ns = all(stack)
        if t == "{":
            if at_ns:
                s = " ".join(stmt)
                if re.match(r"^(inline\s+)?namespace\b[\w\s:]*$", s) or re.match(r'^extern\s*""$', s):
                    stack.append(True)
                    opened_by.append(True)
                    stmt, named = [], False
                    continue
                if not named:
                    name = declared_name(s)
                    if name:
                        names.add(name)
                    named = True
                is_type = re.match(r"^(template\s*<.*>\s*)?(\w+\s+)*(struct|class|union|enum)\b", s)
                # an '=' inside parentheses is a default argument, not an initialiser
                has_init = re.search(r"=", strip_parens(re.sub(r"<[^<>]*>", "", s))) is not None
                opened_by.append(not is_type and not has_init and (s.endswith(")") or not s.endswith("=")))
                stack.append(False)
                stmt.append("{")
            else:
                stack.append(False)
                opened_by.append(False)
            continue
        if t == "}":
            if not stack:
                continue
            was_ns = stack.pop()
            reset = opened_by.pop()
            if all(stack):
                if was_ns or reset:
                    stmt, named = [], False
                else:
                    stmt.append("}")
            continue
        if not at_ns:
            continue
        if t == ";":
            if not named:
                name = declared_name(" ".join(stmt))
                if name:
                    names.add(name)
            stmt, named = [], False
            continue
        stmt.append(t)
    return names


def local_includes(path):
    folder = os.path.dirname(path)
    found = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
        if m:
            found.append(m.group(1))
    return found, folder


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "tests")
    headers = {}
    for dirpath, _, files in os.walk(root):
        for f in files:
            if f.endswith(".h"):
                headers[os.path.join(dirpath, f)] = None

    def resolve(inc, folder):
        for base in (folder, root):
            p = os.path.normpath(os.path.join(base, inc))
            if p in headers:
                return p
        return None

    def test_headers(path, seen):
        incs, folder = local_includes(path)
        for inc in incs:
            h = resolve(inc, folder)
            if h and h not in seen:
                seen.add(h)
                test_headers(h, seen)
        return seen

    programs = defaultdict(list)
    for dirpath, _, files in os.walk(root):
        for f in sorted(files):
            if f.endswith("QTest.cpp"):
                programs[(dirpath, "qtests")].append(os.path.join(dirpath, f))
            elif f.endswith("Test.cpp"):
                programs[(dirpath, "tests")].append(os.path.join(dirpath, f))

    cache = {}

    def names_of(path):
        if path not in cache:
            cache[path] = namespace_names(path)
        return cache[path]

    clashes = 0
    for (folder, kind), sources in sorted(programs.items()):
        if len(sources) < 2:
            continue
        owners = defaultdict(set)
        hdrs = set()
        for src in sources:
            for name in names_of(src):
                owners[name].add(os.path.relpath(src, root))
            hdrs |= test_headers(src, set())
        for h in hdrs:
            for name in names_of(h):
                owners[name].add(os.path.relpath(h, root))
        # A file-scope using-directive reaches every later file of the unit: two test headers clash
        # when both their namespaces can be reached that way (or they declare at global scope).
        used = set()
        for src in sources:
            used |= set(USING_NS.findall(open(src, encoding="utf-8", errors="replace").read()))

        def reachable(rel):
            spaces = set(NS_OPEN.findall(open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()))
            return not spaces or bool(spaces & used)

        for name, where in sorted(owners.items()):
            sources_in = [w for w in where if w.endswith(".cpp")]
            headers_in = [w for w in where if not w.endswith(".cpp")]
            if (len(where) > 1 and sources_in) or sum(reachable(h) for h in headers_in) > 1:
                clashes += 1
                print(f"{name}: {', '.join(sorted(where))}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
