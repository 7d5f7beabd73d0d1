#!/usr/bin/env python3
"""Fails when two sources that may share a unity batch define private functions of one name.

A unity build compiles several sources of a library as one: what each keeps in its anonymous
namespace is then shared with the others, so a second helper of the same name is either a compile
error or, worse, an overload that quietly wins the other source's calls. Every source of a library
that shares batches must therefore give its private names of its own, except the names the build
renames per source (TEMPOSIGHT_UNITY_PRIVATE_NAMES in CMakeLists.txt).

Usage: check-unity-names.py LIST... where each LIST is a file the build writes (unity/TARGET.txt): the
renamed names on its first line, then one batched source per line.
"""
import re
import sys
from collections import defaultdict

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
# A function defined at the top of an anonymous namespace: the last name before the first "(" of
# its declarator. Only functions matter: two private types, variables or different aliases of one
# name in a batch do not compile, but two functions of one name overload each other silently.
FUNCTION = re.compile(r"^(?!return\b|if\b|for\b|while\b|switch\b|using\b|namespace\b|struct\b|class\b|enum\b)"
                      r"[^=;(]*?\b(" + IDENT + r")\s*\(")
KEYWORDS = {"operator", "template", "return", "if", "for", "while", "switch", "sizeof", "decltype", "alignas",
            "static_assert", "namespace", "const", "constexpr", "static", "inline"}


def strip_comments_and_strings(text):
    """The code with comments removed and string and character literals emptied, in one pass (a
    "//" inside a string is not a comment)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if ch == "/" and nxt == "/":
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif ch == "/" and nxt == "*":
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif ch == "R" and nxt == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append('""')
        elif ch in "\"'":
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(ch * 2)
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def private_names(path):
    """Functions of one source that no other source can name: those at the top of its anonymous
    namespaces, and those declared static outside any class."""
    text = strip_comments_and_strings(open(path, encoding="utf-8").read())
    names = set()
    scopes = []  # "anonymous", "namespace" or "other", innermost last
    statement = ""
    for ch in text:
        if ch in "{;":
            head = statement.strip()
            if scopes_allow(scopes, head):
                record(head + ch, names)
            if ch == "{":
                if re.search(r"(?:^|\s)namespace\s*$", head):
                    scopes.append("anonymous")
                elif re.search(r"(?:^|\s)namespace\s+[\w:]+\s*$", head) or re.search(r'extern\s*""\s*$', head):
                    scopes.append("namespace")
                else:
                    scopes.append("other")
            statement = ""
        elif ch == "}":
            if scopes:
                scopes.pop()
            statement = ""
        else:
            statement += ch
    return names


def scopes_allow(scopes, head):
    if any(scope == "other" for scope in scopes):
        return False
    if scopes and scopes[-1] == "anonymous":
        return True
    return re.match(r"(?:template\s*<.*?>\s*)?static\b", " ".join(head.split())) is not None


def record(head, names):
    head = " ".join(head.split())
    head = re.sub(r"^template\s*<.*?>\s*", "", head)
    m = FUNCTION.match(head)
    # Upper-case names are the test framework's macros (TEST, TEST_F), and kName(...) is a constant
    # built by its constructor: neither is a function.
    if m and m.group(1) not in KEYWORDS and not re.fullmatch(r"[A-Z0-9_]+|k[A-Z]\w*", m.group(1)):
        names.add(m.group(1))


def main(lists):
    failures = []
    for listing in lists:
        lines = [line.strip() for line in open(listing, encoding="utf-8") if line.strip()]
        renamed = set(lines[0].split()) if lines else set()
        owners = defaultdict(list)
        for source in lines[1:]:
            for name in private_names(source) - renamed:
                owners[name].append(source)
        for name, sources in sorted(owners.items()):
            if len(sources) > 1:
                failures.append(f"{listing}: '{name}' is private to more than one batched source: " + ", ".join(sources))
    for failure in failures:
        print(failure)
    if failures:
        print("Give each a name of its own, share one helper, or keep a source out of the batches "
              "(the SOLO sources of temposight_unity_build).")
        return 1
    print(f"{len(lists)} libraries checked: no private name is shared between batched sources")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
