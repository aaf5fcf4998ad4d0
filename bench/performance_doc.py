#!/usr/bin/env python3
"""Writes docs/performance.md from what one run of scripts/bench printed: the prose of TEMPLATE
with the run's tables put where its directives say, and every table or case that no directive
placed after them, so that a case or table added to the bench appears without a change here.

    performance_doc.py TEMPLATE REPORT MACHINE

REPORT is the text that scripts/bench printed (blocks apart by blank lines; the main table's
block starts with its `operation  median  floor` heading, a case a line from its left margin,
the lines indented below it the case's own). MACHINE holds `name: value` lines on the machine
and the run. A directive is a line of the template of its own:

    @machine         the MACHINE lines, as a list
    @cases REGEX     the main table's cases whose names match REGEX (Python `re.search`) and no
                     earlier @cases placed, under the table's heading
    @block REGEX     every block whose first line matches REGEX
    @missed          each line of the report that says MISSED, with its case
    @rest            every case and block that nothing above placed

Every other line is copied as it stands. The Markdown goes to standard output.
"""
import re
import sys

HEADING = re.compile(r"^operation\s+median\s+floor\b")


def blocks_of(text):
    blocks, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line.rstrip())
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def cases_of(block):
    """The main table's cases: (name, lines), a case's indented lines with it."""
    cases = []
    for line in block[1:]:
        if line[:1].isspace() and cases:
            cases[-1][1].append(line)
        else:
            cases.append((line.split()[0], [line]))
    return cases


def fenced(lines):
    return ["```"] + lines + ["```"]


class Report:
    def __init__(self, text):
        self.heading = None
        self.cases = []
        self.blocks = []
        for block in blocks_of(text):
            if self.heading is None and HEADING.match(block[0]):
                self.heading = block[0]
                self.cases = cases_of(block)
            else:
                self.blocks.append(block)
        self.placed_cases = set()
        self.placed_blocks = set()

    def take_cases(self, pattern):
        found = re.compile(pattern)
        lines = []
        for index, (name, rows) in enumerate(self.cases):
            if index not in self.placed_cases and found.search(name):
                self.placed_cases.add(index)
                lines += rows
        return fenced([self.heading] + lines) if lines else ["(No such case ran.)"]

    def take_blocks(self, pattern):
        found = re.compile(pattern)
        out = []
        for index, block in enumerate(self.blocks):
            if index not in self.placed_blocks and found.search(block[0]):
                self.placed_blocks.add(index)
                out += ([""] if out else []) + fenced(block)
        return out or ["(Not printed by this run.)"]

    def missed(self):
        """Each line that says MISSED, after the line of its case or the heading of its table."""
        out = []
        for rows in [rows for _name, rows in self.cases] + self.blocks:
            lines = [row for row in rows[1:] if "MISSED" in row]
            if lines or "MISSED" in rows[0]:
                out += [rows[0]] + lines
        return fenced(out) if out else ["None."]

    def rest(self):
        out = []
        groups = {}
        for index, (name, rows) in enumerate(self.cases):
            if index not in self.placed_cases:
                groups.setdefault(name.split("/")[0], []).extend(rows)
        for prefix, rows in groups.items():
            out += ["", f"### More cases: `{prefix}/`", ""] + fenced([self.heading] + rows)
        for index, block in enumerate(self.blocks):
            if index not in self.placed_blocks:
                out += ["", "### Also printed", ""] + fenced(block)
        return out or ["Nothing."]


def machine_list(path):
    out = []
    try:
        f = open(path, encoding="utf-8")
    except FileNotFoundError:
        return ["- (not recorded: the run was made before scripts/bench kept its machine)"]
    with f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition(": ")
            if sep:
                out.append(f"- {name}: {value}")
    return out


def main():
    if len(sys.argv) != 4:
        print("usage: performance_doc.py TEMPLATE REPORT MACHINE", file=sys.stderr)
        return 2
    template_path, report_path, machine_path = sys.argv[1:]
    with open(report_path, encoding="utf-8") as f:
        report = Report(f.read())
    with open(template_path, encoding="utf-8") as f:
        template = f.read().splitlines()

    out = []
    rest_at = None
    for line in template:
        directive, _, argument = line.partition(" ")
        if directive == "@machine":
            out += machine_list(machine_path)
        elif directive == "@cases":
            out += report.take_cases(argument.strip())
        elif directive == "@block":
            out += report.take_blocks(argument.strip())
        elif directive == "@missed":
            out.append(None)  # filled once every case is known
        elif directive == "@rest":
            rest_at = len(out)
            out.append(None)
        else:
            out.append(line)
    rest = report.rest()
    result = []
    for index, line in enumerate(out):
        if line is None:
            result += rest if index == rest_at else report.missed()
        else:
            result.append(line)
    sys.stdout.write("\n".join(result).rstrip("\n") + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
