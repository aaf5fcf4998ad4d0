"""The Python module over the C interface, as a Python host uses it: on a fresh SQLite data
source set up by the zandrik tool, before and after registering the sample catalogue and a
grant; a refusal is told from a broken setup. Run by ctest with $ZANDRIK_C_LIBRARY (the built
library), $ZANDRIK_TOOL (the built tool) and $ZANDRIK_EXAMPLE_APP (the sample application)."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zandrik  # noqa: E402


class PythonHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.z = zandrik.Library()

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        previous = os.environ.get("QIRRA_CONFIG_DIR")
        os.environ["QIRRA_CONFIG_DIR"] = self.dir
        self.addCleanup(self._restore, previous)

    @staticmethod
    def _restore(previous):
        if previous is None:
            os.environ.pop("QIRRA_CONFIG_DIR", None)
        else:
            os.environ["QIRRA_CONFIG_DIR"] = previous

    def tool(self, *args):
        subprocess.run([os.environ["ZANDRIK_TOOL"], "--config-dir", self.dir, *args],
                       check=True, stdout=subprocess.DEVNULL)

    def set_up(self):
        self.tool("setup", "--sqlite", os.path.join(self.dir, "perm.db"))
        app = os.path.join(self.dir, "app")
        shutil.copytree(os.environ["ZANDRIK_EXAMPLE_APP"], app)
        return app

    def test_a_broken_setup_is_no_refusal(self):
        with self.assertRaises(zandrik.ZandrikError) as caught:
            self.z.check(7, "REPORT", "7")
        self.assertEqual(caught.exception.code, zandrik.E_NO_SETUP)
        self.assertIn("settings not found", caught.exception.reason)
        with self.assertRaises(zandrik.ZandrikError) as caught:
            self.z.checker(7)
        self.assertEqual(caught.exception.code, zandrik.E_NO_SETUP)

    def test_register_check_grant_and_bind(self):
        app = self.set_up()
        self.assertFalse(self.z.check(7, "REPORT", "7"))
        self.assertIn("is not registered", self.z.reason())
        self.assertTrue(self.z.register(app))
        self.assertFalse(self.z.check(7, "report", "7"))
        self.assertIn("is in no function group", self.z.reason())

        self.tool("grant", "7", "1200007")
        self.assertTrue(self.z.check(7, "report", "7"))
        self.assertTrue(self.z.check(7, b"REPORT", b"7"))
        with self.z.checker(7) as checker:
            self.assertTrue(checker.has_groups)
            self.assertTrue(checker.check("Report", 7))
            self.assertTrue(checker.check(b"REPORT", 7))
            self.assertFalse(checker.check("REPORT", 8))
            self.assertIn("no group of user 7 grants", self.z.reason())
        with self.z.checker(8) as checker:
            self.assertFalse(checker.has_groups)
            self.assertFalse(checker.check("REPORT", 7))

    def test_a_text_that_code_page_936_cannot_hold_is_an_error(self):
        self.set_up()
        with self.assertRaises(zandrik.ZandrikError) as caught:
            self.z.check(7, "REPORT\U0001F600", "7")
        self.assertEqual(caught.exception.code, zandrik.E_TEXT)
        self.assertIn("plug-in name", caught.exception.reason)
        # Chinese text converts: a refusal, not an error.
        self.assertFalse(self.z.check(7, "报表", "7"))
        with self.assertRaises(zandrik.ZandrikError) as caught:
            self.z.register(os.path.join(self.dir, "nowhere"))
        self.assertEqual(caught.exception.code, zandrik.E_CATALOGUE)

    def test_threads_each_with_their_own_checker(self):
        app = self.set_up()
        self.assertTrue(self.z.register(app))
        self.tool("grant", "7", "1200007")
        wrong = []

        def run():
            with self.z.checker(7) as checker:
                for _ in range(20):
                    if not checker.check("REPORT", 7) or checker.check("REPORT", 8):
                        wrong.append("checker")
                    if not self.z.check(7, "REPORT", "7"):
                        wrong.append("check")

        threads = [threading.Thread(target=run) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
