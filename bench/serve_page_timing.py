#!/usr/bin/env python3
"""The administrator's page of `zandrik serve` timed as an administrator meets it: a generated
catalogue registered into a new SQLite store, `serve` started, then the first search after the
start (the tree read and indexed), the API's answers (request to last byte, through the
`Authorization: Bearer` header) and, in headless Chromium driven by Selenium, the page's first
load and searches with their hits drawn. Prints one table (scripts/bench --page runs it).

    serve_page_timing.py ZANDRIK [--classes C] [--plugins P] [--entries E] [--tries N]

C classes of P plug-ins of E entries each (default 10 x 100 x 30: 31,000 nodes under the root).
Each line is the median, fastest and slowest of N tries (default 5); the first search after a
start and the page's first load are timed once per start of `serve`, N starts. Without
Chromium, its driver or Selenium the browser's lines are left out and said so.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import serve_browser  # noqa: E402  (beside the page's test, which starts both the same way)


def write_catalogue(app, classes, plugins, entries):
    """C classes of P plug-ins of E entries; plug-in `PLUGcccpp`, entry names unique words."""
    os.makedirs(os.path.join(app, "XMLS"))
    lines = ['<?xml version="1.0" encoding="GB2312"?>', "<root>"]
    for c in range(classes):
        lines.append(f'  <FunClass name="class{c}" demo="功能类{c}">')
        for p in range(plugins):
            number = c * plugins + p + 1
            lines.append(f'    <Plugin name="Plug{c:03d}{p:03d}" demo="插件{number}" ID="{number}">')
            for e in range(1, entries + 1):
                lines.append(f'      <Menu name="菜单{c}-{p}-{e}" ID="{e}"/>')
            lines.append("    </Plugin>")
        lines.append("  </FunClass>")
    lines.append("</root>")
    with open(os.path.join(app, "XMLS", "FUN_LIST.XML"), "w", encoding="gbk") as f:
        f.write("\n".join(lines) + "\n")


class Serve:
    """One `zandrik serve` process, its address and token."""

    def __init__(self, zandrik, config):
        self.process, self.base, self.token = serve_browser.start_serve(zandrik, config)

    def get(self, path):
        """The answer's JSON and the milliseconds from the request to its last byte."""
        request = urllib.request.Request(self.base + path,
                                         headers={"Authorization": "Bearer " + self.token})
        started = time.perf_counter()
        with urllib.request.urlopen(request) as answer:
            body = answer.read()
        return json.loads(body), (time.perf_counter() - started) * 1000

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


# Navigation (with the token's redirect) to the end of the load event, as the browser timed it.
LOAD_TIME = """
const done = arguments[arguments.length - 1];
(function wait() {
  const t = performance.getEntriesByType('navigation')[0];
  if (t && t.loadEventEnd > 0) done(t.loadEventEnd - t.startTime); else setTimeout(wait, 10);
})();
"""

# A search typed into the page: from its submission to the frame after its count is written.
SEARCH_IN_PAGE = """
const [text, done] = arguments;
document.querySelector('nav button[data-view="search"]').click();
const count = document.getElementById('search-count');
count.textContent = '';
document.getElementById('search-text').value = text;
const started = performance.now();
document.getElementById('search-form').requestSubmit();
(function wait() {
  if (count.textContent.includes('found'))
    requestAnimationFrame(() => done(performance.now() - started));
  else
    requestAnimationFrame(wait);
})();
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zandrik")
    parser.add_argument("--classes", type=int, default=10)
    parser.add_argument("--plugins", type=int, default=100)
    parser.add_argument("--entries", type=int, default=30)
    parser.add_argument("--tries", type=int, default=5)
    options = parser.parse_args()
    zandrik = os.path.abspath(options.zandrik)
    c, p, e = options.classes, options.plugins, options.entries
    nodes = c + c * p + c * p * e
    # Searches from a few hits to every plug-in and entry; each line says how many it found.
    middle = f"Plug{c // 2:03d}{p // 2:03d}"
    searches = [f"{middle.upper()} {e}", f"菜单{c // 2}-{p // 2}-{e}", f"插件{c * p // 2}", middle,
                f"功能类{c // 2}", "plug"]

    work = tempfile.mkdtemp(prefix="zandrik-page-timing-")
    rows = []
    try:
        config = os.path.join(work, "config")
        os.makedirs(config)
        app = os.path.join(work, "app")
        write_catalogue(app, c, p, e)
        for args in (["setup", "--sqlite", os.path.join(work, "perm.db")],
                     ["register", "--app-dir", app]):
            subprocess.run([zandrik, "--config-dir", config] + args, check=True, cwd=work,
                           stdout=subprocess.DEVNULL)

        first_search, tree, api, page, first_load = [], [], {}, {}, []
        found = {}
        session = None
        if not serve_browser.missing():
            session = serve_browser.chromium(os.path.join(work, "chromium-profile"))
        try:
            for _ in range(options.tries):
                server = Serve(zandrik, config)
                try:
                    answer, took = server.get("/api/search?q=" + urllib.parse.quote(middle))
                    first_search.append(took)
                    tree.append(server.get("/api/tree")[1])
                    for text in searches:
                        answer, took = server.get("/api/search?q=" + urllib.parse.quote(text))
                        api.setdefault(text, []).append(took)
                        found[text] = answer.get("total", len(answer.get("hits", [])))
                    if session is not None:
                        session.delete_all_cookies()
                        session.get(server.base + "/?token=" + server.token)
                        first_load.append(session.execute_async_script(LOAD_TIME))
                        for text in searches:
                            page.setdefault(text, []).append(
                                session.execute_async_script(SEARCH_IN_PAGE, text))
                finally:
                    server.stop()
        finally:
            if session is not None:
                session.quit()

        rows.append(("first search after a start of serve (the tree read and indexed first)",
                     first_search))
        rows.append(("GET /api/tree of the root, request to last byte", tree))
        for text in searches:
            rows.append((f"GET /api/search?q={text} ({found[text]} found), request to last byte",
                         api[text]))
        if session is not None:
            rows.append(("the page's first load (navigation, the token's redirect, load event)",
                         first_load))
            for text in searches:
                rows.append((f"search in the page for {text}, to its hits drawn", page[text]))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"the administrator's page: zandrik serve on SQLite, a catalogue of {nodes} nodes "
          f"({c} classes x {p} plug-ins x {e} entries), {options.tries} starts")
    print(f"{'what':<80} {'median':>9} {'fastest':>9} {'slowest':>9}")
    for what, times in rows:
        print(f"{what:<80} {statistics.median(times):6.1f} ms {min(times):6.1f} ms "
              f"{max(times):6.1f} ms")
    if session is None:
        print("(the browser's lines left out: Chromium, chromedriver or Selenium not found;"
              " scripts/setup installs them)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
