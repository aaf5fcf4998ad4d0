#!/usr/bin/env python3
"""performance_doc.py on a small report shaped as scripts/bench prints it, with the project's
own prose: every line that the run printed is in the document, each case once in the section
that places it (a case that no section knows under "More cases"), every table fenced, and no
directive left as text.

    performance_doc_test.py   (from any directory)
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

REPORT = """\
Medians of the runs in build/release/bench.json, on 15 cores (threads pinned to no cores).

operation                                                   median         floor   ratio  spread  target
cached_check/rows:20000/allowed/one_key                   0.953 us      4.111 us   0.23x     12%  <= 1.3 ok  <= 0.4 us MISSED
  beside its limit (epoll_wait, mark, probes)                            0.191 us   4.98x  <= 2.0 MISSED
  heap allocations per check                                   0.0           3.0  (the floor: SQLite alone)
one_shot/groups:200/users_in_turn:2                      20.053 us      9.032 us   2.22x      2%
  vs one_shot/groups:200/users_in_turn:1                                           0.97x fastest  <= 1.3 ok
pg/one_shot/groups:10/allowed                           313.092 us    117.125 us   2.67x      6%  <= 2.5 MISSED
  round trips per call                                         2.0           1.0         <= 2 ok
brand_new/case:1                                          1.000 us      2.000 us   0.50x      1%
admin/sqlite/members/users:2000  error: the tool failed

cached check with every memo off (QIRRA_NO_MEMO=1)        memos on     memos off  off/on
cached_check/rows:20000/allowed/one_key                   0.953 us     14.525 us  15.24x

a table nobody has written prose for
  a line of it

Targets met: 2 of 5.
"""

MACHINE = "date: 2027-01-04 03:00 UTC\ncommit: 0123abc\nCPU: a test CPU\n"


class PerformanceDocTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.txt")
            machine = os.path.join(work, "machine.txt")
            with open(report, "w", encoding="utf-8") as f:
                f.write(REPORT)
            with open(machine, "w", encoding="utf-8") as f:
                f.write(MACHINE)
            cls.doc = subprocess.run(
                [sys.executable, os.path.join(HERE, "performance_doc.py"),
                 os.path.join(HERE, "performance_doc.md"), report, machine],
                check=True, capture_output=True, text=True).stdout
        cls.lines = cls.doc.splitlines()

    def section_of(self, text):
        """The `## ` heading above the first line that is `text`, the missed targets aside."""
        heading = None
        for line in self.lines:
            if line.startswith("## "):
                heading = line
            if line == text and heading != "## Targets":
                return heading
        self.fail("not in the document: " + text)

    def test_every_printed_line_is_there(self):
        for line in REPORT.splitlines():
            if line.strip():
                self.assertIn(line, self.lines)

    def test_each_case_once_where_it_belongs(self):
        missed = self.doc.split("## Targets")[1].split("\n## ")[0]
        rest = self.doc.replace(missed, "")
        for case, section in (("cached_check/rows:20000/allowed/one_key", "## The cached check"),
                              ("one_shot/groups:200/users_in_turn:2", "## The one-shot check"),
                              ("pg/one_shot/groups:10/allowed", "## On PostgreSQL"),
                              ("brand_new/case:1", "## More cases and tables"),
                              ("admin/sqlite/members/users:2000", "## Administration at scale")):
            line = next(line for line in REPORT.splitlines() if line.startswith(case + " "))
            self.assertTrue(self.section_of(line).startswith(section), case)
            self.assertEqual(rest.splitlines().count(line), 1, case)

    def test_the_missed_lines_are_listed(self):
        missed = self.doc.split("## Targets")[1].split("\n## ")[0]
        self.assertIn("  beside its limit (epoll_wait, mark, probes)", missed)
        self.assertIn("pg/one_shot/groups:10/allowed", missed)
        self.assertNotIn("brand_new", missed)

    def test_well_formed(self):
        self.assertEqual(sum(1 for line in self.lines if line.startswith("```")) % 2, 0)
        self.assertFalse([line for line in self.lines if re.match(r"@(machine|cases|block|missed|rest)\b", line)])
        self.assertIn("- CPU: a test CPU", self.lines)
        # Inside a fence every line is the report's own or the main table's heading.
        inside, printed = False, set(REPORT.splitlines())
        for line in self.lines:
            if line.startswith("```"):
                inside = not inside
            elif inside and line not in printed and not line.startswith(("scripts/bench", "taskset")):
                self.fail("a line in a table that the run did not print: " + line)


if __name__ == "__main__":
    unittest.main()
