#!/usr/bin/python3
"""Fills the report page template with a data file, as `slotlog report` does.

    render_report.py TEMPLATE.html DATA.json OUT.html

Lets the page be tried with hand-made data. The data goes where the
template's /*@data*/ mark stands, with every "<", ">" and "&" written as a
JSON escape so that no text in it can end the script element.
"""
import json
import sys


def page_with_data(template, data):
    text = json.dumps(data, ensure_ascii=False, separators=(',', ':'))
    for char, escape in (('<', '\\u003c'), ('>', '\\u003e'), ('&', '\\u0026')):
        text = text.replace(char, escape)
    head, mark, tail = template.partition('/*@data*/')
    if not mark:
        raise SystemExit('the template has no /*@data*/ mark')
    return head + text + tail


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        template = f.read()
    with open(sys.argv[2], encoding='utf-8') as f:
        data = json.load(f)
    with open(sys.argv[3], 'w', encoding='utf-8') as f:
        f.write(page_with_data(template, data))


if __name__ == '__main__':
    main()
