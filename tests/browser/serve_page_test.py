#!/usr/bin/env python3
"""The page of `zandrik serve` in headless Chromium, driven by Selenium, as an administrator uses
it: opened with its token (and refused without), search, grant, members, the record of changes,
revoke, "why refused?", hostile names shown as text, a forged change refused.

    serve_page_test.py ZANDRIK EXAMPLE_APP_DIR

Chromium, its driver and Selenium are found as serve_browser.py says. Without them the test is
skipped (exit 77), except under CI, where scripts/setup installs them and a missing browser is
a failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import serve_browser

ZANDRIK = sys.argv[1] if len(sys.argv) > 1 else ""
APP = sys.argv[2] if len(sys.argv) > 2 else ""
SKIP = 77

# Menu names that a page which inserted names as markup would run.
HOSTILE_SCRIPT = "<script>window.zandrikPwned=1</script>"
HOSTILE_IMG = '<img src=x onerror="window.zandrikPwned=2">'


def xml_attribute(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


class ServePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zandrik-serve-page-")
        cls.zandrik(["setup", "--sqlite", os.path.join(cls.dir, "perm.db")])
        with open(os.path.join(APP, "XMLS", "FUN_LIST.XML"), encoding="gbk") as f:
            catalogue = f.read()
        hostile = ('  <FunClass name="hostile" demo="测试类">\n'
                   '    <Plugin name="Hostile" demo="恶意插件" ID="31">\n'
                   f'      <Menu name="{xml_attribute(HOSTILE_SCRIPT)}" ID="1"/>\n'
                   f'      <Menu name="{xml_attribute(HOSTILE_IMG)}" ID="2"/>\n'
                   '    </Plugin>\n  </FunClass>\n</root>')
        app = os.path.join(cls.dir, "app")
        os.makedirs(os.path.join(app, "XMLS"))
        with open(os.path.join(app, "XMLS", "FUN_LIST.XML"), "w", encoding="gbk") as f:
            f.write(catalogue.replace("</root>", hostile))
        cls.zandrik(["register", "--app-dir", app])

        cls.server, cls.base, cls.token = serve_browser.start_serve(ZANDRIK, cls.dir)
        cls.driver = serve_browser.chromium(os.path.join(cls.dir, "chromium-profile"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.terminate()
        cls.server.wait(timeout=60)
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def zandrik(cls, args, expect=0):
        result = subprocess.run([ZANDRIK, "--config-dir", cls.dir] + args, cwd=cls.dir,
                                capture_output=True, text=True)
        if expect is not None and result.returncode != expect:
            raise AssertionError(f"zandrik {' '.join(args)}: {result.returncode} {result.stderr}")
        return result

    # Helpers
    def wait_for(self, condition, what):
        from selenium.webdriver.support.ui import WebDriverWait
        return WebDriverWait(self.driver, 30).until(lambda driver: condition(), what)

    def by_id(self, name):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.ID, name)

    def view(self, name):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.CSS_SELECTOR, f'nav button[data-view="{name}"]').click()

    def type_into(self, name, text):
        field = self.by_id(name)
        field.clear()
        field.send_keys(text)

    def open_page(self):
        self.driver.get(self.base + "/?token=" + self.token)
        self.wait_for(lambda: self.driver.title == "zandrik: permissions", "the page")

    def search(self, text):
        self.view("search")
        self.type_into("search-text", text)
        self.by_id("search-form").submit()
        self.wait_for(lambda: "found" in self.by_id("search-count").text, "search results")
        return self.by_id("search-hits")

    def test_1_refused_without_the_token(self):
        self.driver.delete_all_cookies()
        self.driver.get(self.base + "/")
        self.assertIn("no session", self.driver.page_source)
        self.driver.get(self.base + "/?token=" + "0" * 64)
        self.assertIn("wrong token", self.driver.page_source)

    def test_2_grant_members_changes_revoke(self):
        from selenium.webdriver.common.by import By
        self.open_page()
        self.assertNotIn("token", self.driver.current_url)
        load = self.driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0];"
            "return t.loadEventEnd - t.startTime;")
        print(f"first load of the page: {load:.0f} ms", file=sys.stderr)

        hits = self.search("导出")
        self.assertIn("导出报表", hits.text)
        self.assertIn("REPORT 9", hits.text)
        hits.find_element(By.TAG_NAME, "button").click()
        self.wait_for(lambda: self.by_id("function-title").text == "导出报表", "function view")

        self.type_into("function-grant-users", "42, 43")
        self.by_id("function-grant-form").submit()
        self.wait_for(lambda: "User 42" in self.by_id("function-members").text, "members")
        self.assertIn("User 43", self.by_id("function-members").text)
        self.assertIn("granted 2", self.by_id("status").text)
        self.zandrik(["check", "42", "REPORT", "9"], expect=0)  # a host's next check

        self.view("changes")
        self.wait_for(lambda: "user 42" in self.by_id("changes-list").text, "the record")
        self.assertIn("granted", self.by_id("changes-list").text)

        self.view("function")
        members = self.by_id("function-members")
        row = [item for item in members.find_elements(By.TAG_NAME, "li") if "User 42" in item.text]
        row[0].find_elements(By.TAG_NAME, "button")[1].click()  # Revoke
        self.wait_for(lambda: "User 42" not in self.by_id("function-members").text, "revoked")
        self.zandrik(["check", "42", "REPORT", "9"], expect=1)

    def test_2b_a_users_view_grant_and_copy(self):
        from selenium.webdriver.common.by import By
        self.open_page()
        self.view("user")
        self.type_into("user-id", "50")
        self.by_id("user-form").submit()
        self.wait_for(lambda: "User 50 holds 0" in self.by_id("user-title").text, "user view")
        self.type_into("user-grant-node", "CHART 2")
        self.by_id("user-grant-form").submit()
        self.wait_for(lambda: "编辑图表" in self.by_id("user-groups").text, "the grant")
        self.zandrik(["check", "50", "CHART", "2"], expect=0)

        self.type_into("user-id", "51")
        self.by_id("user-form").submit()
        self.wait_for(lambda: "User 51 holds 0" in self.by_id("user-title").text, "user 51")
        self.type_into("copy-from", "50")
        self.by_id("copy-form").submit()
        self.wait_for(lambda: "编辑图表" in self.by_id("user-groups").text, "the copy")
        self.zandrik(["check", "51", "CHART", "2"], expect=0)
        # Revoke from the user's view.
        self.by_id("user-groups").find_element(By.TAG_NAME, "button").click()
        self.wait_for(lambda: "User 51 holds 0" in self.by_id("user-title").text, "revoked")
        self.zandrik(["check", "51", "CHART", "2"], expect=1)

    def test_3_why_refused(self):
        self.open_page()
        self.view("explain")
        self.type_into("explain-user", "42")
        self.type_into("explain-plugin", "REPORT")
        self.type_into("explain-menu", "8")
        self.by_id("explain-form").submit()
        self.wait_for(lambda: "Verdict" in self.by_id("explain-verdict").text, "verdict")
        self.assertIn("refused", self.by_id("explain-verdict").text)
        self.assertIn("zandrik grant 42 REPORT 8", self.by_id("explain-verdict").text)
        self.assertIn("no match: value 1200008", self.by_id("explain-steps").text)

    def test_4_hostile_names_are_text(self):
        self.open_page()
        hits = self.search("hostile")
        self.assertIn(HOSTILE_SCRIPT, hits.text)
        self.assertIn(HOSTILE_IMG, hits.text)
        self.assertIsNone(self.driver.execute_script("return window.zandrikPwned"))
        self.assertEqual(self.driver.execute_script(
            "return document.querySelectorAll('#search-hits script, #search-hits img').length"), 0)

    def test_5_a_forged_change_is_refused(self):
        self.open_page()
        status = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/grant', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                 body: JSON.stringify({user: 44, key: '1200007'})})
              .then(r => done(r.status), e => done(String(e)));""")
        self.assertEqual(status, 403)
        self.zandrik(["check", "44", "REPORT", "7"], expect=1)

    def test_6_search_on_the_keyboard(self):
        from selenium.webdriver.common.keys import Keys
        self.open_page()
        self.view("search")
        field = self.by_id("search-text")
        field.clear()
        field.send_keys("chart", Keys.ENTER)
        self.wait_for(lambda: "found" in self.by_id("search-count").text, "search results")
        self.assertIn("新建图表", self.by_id("search-hits").text)
        # Tab from the search box reaches the first hit's button (the plug-in node 图表插件, whose
        # entries' plug-in is CHART); Enter opens its view.
        from selenium.webdriver.common.action_chains import ActionChains
        self.by_id("search-text").click()
        ActionChains(self.driver).send_keys(Keys.TAB, Keys.TAB).perform()
        focused = self.driver.switch_to.active_element
        self.assertEqual(focused.text, "Members")
        focused.send_keys(Keys.ENTER)
        self.wait_for(lambda: self.by_id("function-title").text == "图表插件", "function view")


def main():
    if not ZANDRIK or not APP:
        print("usage: serve_page_test.py ZANDRIK EXAMPLE_APP_DIR", file=sys.stderr)
        return 2
    missing = serve_browser.missing()
    if missing:
        message = "serve_page_test: " + ", ".join(missing) + " not found (scripts/setup installs them)"
        if os.environ.get("CI"):
            print(message + ": failing, since CI must run the browser test", file=sys.stderr)
            return 1
        print(message + ": skipped", file=sys.stderr)
        return SKIP
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
