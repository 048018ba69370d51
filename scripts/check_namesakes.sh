#!/usr/bin/env bash
# Fails when two source files of one library or test program define the same file-local
# name. The batched builds compile up to eight such files as one, where two namesakes
# either fail to compile or, worse, quietly meet as overloads; which files share a batch
# shifts whenever a file is added, so every pair of the target counts, not today's batches.
#
# What counts, read from the sources by universal-ctags: every function, prototype,
# variable or constant, class, struct, union, enum, enumerator of an unscoped enum and type
# alias that sits directly in an anonymous namespace; every `static` function or variable
# at namespace scope; every class, struct, union, enum or alias a source file defines at
# namespace scope (a type of the file's own, anonymous namespace or not); and every macro a
# source file defines without undefining it again (it runs on into the next file of the
# batch). A name counts once per file, whatever its kind, in the named namespace it lands in:
# the anonymous namespace of one namespace is the same in every file of a batch. An alias
# declared again for the same type is no clash.
# What it cannot see: names that other macros make (Q_LOGGING_CATEGORY is expanded, the
# test macros are left out); code between #if branches that ctags does not follow; the
# headers, which each batch includes once; and namesakes in two different named namespaces,
# which a using-directive of one file would bring together in the files batched after it.
# Operators and gtest's PrintTo are left out: their overloads take the file's own types, so
# a batch still calls the right one.
#
# The targets and their files come from the build tree's batch sources (Unity/unity_*.cxx),
# which CMake writes at configure time for every batched target.
# Usage: check_namesakes.sh [build tree]  (default: build/dev of this repository)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
if ! command -v ctags >/dev/null || ! ctags --version 2>/dev/null | grep -q "Universal Ctags"; then
    echo "check_namesakes: universal-ctags is missing (scripts/setup.sh installs it)" >&2
    exit 2
fi
if [ ! -d "$build" ]; then
    echo "check_namesakes: no build tree at $build" >&2
    exit 2
fi
exec python3 - "$build" "$root" <<'PY'
import collections, glob, json, os, re, subprocess, sys

build, root = sys.argv[1], sys.argv[2]

# target folder (…/CMakeFiles/<target>.dir) -> its batched source files
targets = collections.defaultdict(list)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
batches = glob.glob(os.path.join(build, "**", "CMakeFiles", "*.dir", "Unity", "unity_*_cxx.cxx"), recursive=True)
if not batches:
    print(f"check_namesakes: {build} holds no batch sources; configure it with QM_UNITY_LIBS and QM_UNITY_TESTS",
          file=sys.stderr)
    sys.exit(2)
for batch in batches:
    folder = os.path.dirname(os.path.dirname(batch))
    base = os.path.dirname(batch)
    with open(batch, encoding="utf-8", errors="replace") as text:
        for path in include.findall(text.read()):
            path = os.path.normpath(os.path.join(base, path))
            if path not in targets[folder]:
                targets[folder].append(path)

files = sorted({path for paths in targets.values() for path in paths})
command = ["ctags", "--languages=C++", "--language-force=C++", "--kinds-C++=+p", "--fields=+KZEn",
           "--fields-C++=+{properties}", "--output-format=json", "-o", "-",
           "-D", "Q_LOGGING_CATEGORY(name,...)=const QLoggingCategory& name() {}",
           "-D", "Q_DECLARE_LOGGING_CATEGORY(name)=", "-L", "-"]
listed = subprocess.run(command, input="\n".join(files) + "\n", capture_output=True, text=True, check=True)
tags = collections.defaultdict(list)
for line in listed.stdout.splitlines():
    tag = json.loads(line)
    if tag.get("_type") == "tag":
        tags[os.path.normpath(tag["path"])].append(tag)

undef = re.compile(r'^\s*#\s*undef\s+(\w+)', re.M)
macro_like = re.compile(r'^[A-Z][A-Z0-9_]*$')
types = {"class", "struct", "union", "enum", "typedef"}
values = {"function", "prototype", "variable"}


def anonymous(scope):
    return scope.rsplit("::", 1)[-1].startswith("__anon")


def local_names(path):
    """Each file-local name the file defines, with its namespace: (line, aliased type or None)."""
    found = {}
    file_tags = tags.get(path, [])
    enums = {}
    for tag in file_tags:
        if tag["kind"] == "enum":
            full = (tag["scope"] + "::" if "scope" in tag else "") + tag["name"]
            enums[full] = tag
    with open(path, encoding="utf-8", errors="replace") as text:
        undefined = set(undef.findall(text.read()))
    for tag in file_tags:
        name, kind = tag["name"], tag["kind"]
        scope, scope_kind = tag.get("scope", ""), tag.get("scopeKind")
        properties = tag.get("properties", "").split(",")
        at_namespace = scope_kind in (None, "namespace")
        if name.startswith("__anon") or name.startswith("operator") or name == "PrintTo":
            continue
        if kind == "macro":
            local = name not in undefined
        elif kind == "enumerator":
            owner = enums.get(scope)
            local = (owner is not None and "scopedenum" not in owner.get("properties", "").split(",")
                     and owner.get("scopeKind") in (None, "namespace"))
        elif kind in types:
            local = at_namespace
        elif kind in values:
            if kind != "variable" and macro_like.match(name):
                continue  # TEST(...), INSTANTIATE_TEST_SUITE_P(...) and other macros at namespace scope
            local = at_namespace and ((scope != "" and anonymous(scope)) or "static" in properties)
        else:
            local = False
        if local:
            # The namespace the name lands in: its scope without the enum of an unscoped
            # enumerator and without anonymous parts.
            space = scope.rsplit("::", 1)[0] if kind == "enumerator" and "::" in scope else scope
            if kind == "enumerator" and "::" not in scope:
                space = ""
            space = "::".join(part for part in space.split("::") if part and not part.startswith("__anon"))
            key = (space + "::" if space else "") + name
            # An alias may be declared again for the same type: that is no clash.
            alias = tag.get("typeref") if kind == "typedef" else None
            found.setdefault(key, (tag.get("line", 0), alias))
    return found


def shown(path):
    return os.path.relpath(path, root) if path.startswith(root + os.sep) else path


failures = 0
for folder in sorted(targets):
    target = os.path.basename(folder)[: -len(".dir")]
    where = collections.defaultdict(list)
    for path in targets[folder]:
        for name, (line, alias) in local_names(path).items():
            where[name].append((f"{shown(path)}:{line}", alias))
    for name in sorted(where):
        places = where[name]
        if len(places) < 2 or (places[0][1] is not None and all(alias == places[0][1] for _, alias in places)):
            continue
        failures += 1
        print(f"{target}: '{name}' is defined file-locally in " + ", ".join(place for place, _ in places))
if failures:
    print(f"check_namesakes: {failures} file-local name(s) defined by more than one file of a target", file=sys.stderr)
    sys.exit(1)
PY
