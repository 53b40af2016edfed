"""The documentation: the README stays a short guide, its links lead to
files that exist, the site's command reference is the one the command
writes from its definitions, and the site builds with `mkdocs build
--strict` (a broken link or a page missing from it fails).

    docs_test.py readme SOURCE
    docs_test.py reference SOURCE SLOTLOG
    docs_test.py site SOURCE MKDOCS OUTPUT
"""
import os
import re
import subprocess
import sys


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def readme(source):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    lines = text.count("\n")
    if not 150 <= lines <= 250:
        fail("README.md has %d lines; a guide of 150 to 250 leads, the rest is in docs/" % lines)
    for command in ("./scripts/demo.sh", "./scripts/test.sh", "mkdocs build --strict"):
        if command not in text:
            fail("README.md does not name %s" % command)
    for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", text):
        if "://" in target:
            continue
        if not os.path.exists(os.path.join(source, target)):
            fail("README.md links to %s, which does not exist" % target)
    for name in ("LICENSE", "CONTRIBUTING.md", "CHANGELOG.md"):
        if not os.path.exists(os.path.join(source, name)):
            fail("no %s" % name)
    print("README.md: %d lines, its links lead to files" % lines)


def reference(source, slotlog):
    written = subprocess.run([slotlog, "--generate-markdown"], capture_output=True,
                             check=True).stdout.decode("utf-8")
    page = os.path.join(source, "docs", "reference", "commands.md")
    with open(page, encoding="utf-8") as f:
        kept = f.read()
    if written != kept:
        fail("docs/reference/commands.md is not what the command writes: run\n"
             "  %s --generate-markdown > docs/reference/commands.md" % slotlog)
    print("docs/reference/commands.md is the command's own")


def site(source, mkdocs, output):
    result = subprocess.run([mkdocs, "build", "--strict", "--clean", "-f",
                             os.path.join(source, "mkdocs.yml"), "-d", output],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        fail("mkdocs build --strict exited %d" % result.returncode)
    for page in ("index.html", "reference/commands.html", "reliability.html"):
        if not os.path.exists(os.path.join(output, page)):
            fail("the site has no %s" % page)
    print("the site built strictly into %s" % output)


if __name__ == "__main__":
    kind, arguments = sys.argv[1], sys.argv[2:]
    {"readme": readme, "reference": reference, "site": site}[kind](*arguments)
