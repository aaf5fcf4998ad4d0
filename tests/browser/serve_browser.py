"""`zandrik serve` and headless Chromium as the page's test and its timing
(bench/serve_page_timing.py) start them.

Chromium is found as $ZANDRIK_CHROMIUM or `chromium` on PATH, its driver as
$ZANDRIK_CHROMEDRIVER or `chromedriver`; Selenium is the distribution's python3-selenium.
"""
import os
import re
import shutil
import subprocess

SERVE_LINE = re.compile(r"the page is at (http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+)$")


def find_tool(variable, name):
    return os.environ.get(variable) or shutil.which(name)


def missing():
    """What of Chromium, its driver and Selenium is not there (scripts/setup installs them)."""
    absent = [name for variable, name in (("ZANDRIK_CHROMIUM", "chromium"),
                                          ("ZANDRIK_CHROMEDRIVER", "chromedriver"))
              if not find_tool(variable, name)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        absent.append("python3-selenium")
    return absent


def start_serve(zandrik, config_dir):
    """`zandrik serve` on the setup in config_dir: (process, base address, token)."""
    process = subprocess.Popen([zandrik, "--config-dir", config_dir, "serve"], cwd=config_dir,
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline().strip()
    match = SERVE_LINE.match(line)
    if not match:
        process.kill()
        process.wait()
        raise AssertionError("serve printed: " + line)
    return process, match.group(1), match.group(2)


def chromium(profile_dir):
    """Headless Chromium under Selenium, its profile in profile_dir."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = find_tool("ZANDRIK_CHROMIUM", "chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--user-data-dir=" + profile_dir):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox does not run as root
    service = Service(executable_path=find_tool("ZANDRIK_CHROMEDRIVER", "chromedriver"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(60)
    return driver
