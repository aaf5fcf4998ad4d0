/*
 * Holds the administrator's page as three texts built into the program, its HTML, style sheet and
 * script, and installs the routes that serve them. The HTML is put together for each request,
 * because it carries the anti-forgery value of that request's session; the style sheet and the
 * script are the same for everyone. Once loaded, the script reads that value from the page, calls
 * the JSON API for the data and sends the value back with each change. The texts depend on each
 * other through element ids, class names and paths, so a name changed in one has to be changed in
 * the others.
 */
#include "serve_page.h"

#include <string>

namespace zandrik::cli {

namespace {

// Ends in the middle of a tag, just after the opening quote of the meta element's content
// attribute, and kHtmlBody begins with the quote that closes it. The anti-forgery value goes
// between the two: with the value 3f9a the browser sees content="3f9a". The meta element therefore
// has to stay last in this text, and nothing, not even a line break, may follow its opening quote,
// or it would become part of the value that the script sends and the server would refuse the
// change.
constexpr char kHtmlHead[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>zandrik: permissions</title>
<link rel="stylesheet" href="/page.css">
<meta name="zandrik-csrf" content=")html";

// Each view is a nav button with data-view="X" and a section with the id view-X; show() in the
// script pairs them by that name, so a new view needs both. The sections other than the search
// start hidden, and the detail blocks of a user and of a function stay hidden until a first answer
// fills them. The forms have no action, since the script handles their submit events. Scripts,
// styles and click handlers cannot be written inline here, because the guard's
// Content-Security-Policy of default-src 'self' makes the browser ignore them. The script is in
// the head but marked defer, so it runs when the elements it looks up exist.
constexpr char kHtmlBody[] = R"html(">
<script src="/page.js" defer></script>
</head>
<body>
<header><h1>zandrik: function permissions</h1>
<nav aria-label="Views">
<button type="button" data-view="search">Search</button>
<button type="button" data-view="tree">Tree</button>
<button type="button" data-view="user">User</button>
<button type="button" data-view="function">Function</button>
<button type="button" data-view="explain">Why refused?</button>
<button type="button" data-view="changes">Recent changes</button>
<button type="button" data-view="health">Setup health</button>
</nav></header>
<main>
<p id="status" role="status" aria-live="polite"></p>

<section id="view-search" aria-labelledby="h-search">
<h2 id="h-search">Search the function tree</h2>
<form id="search-form">
<label for="search-text">Name, plug-in, key or PLUGIN MENU</label>
<input id="search-text" type="search" autocomplete="off" required>
<button type="submit">Search</button>
</form>
<p id="search-count"></p>
<ul id="search-hits" class="list"></ul>
</section>

<section id="view-tree" aria-labelledby="h-tree" hidden>
<h2 id="h-tree">Function tree</h2>
<ul id="tree-root" class="tree"></ul>
</section>

<section id="view-user" aria-labelledby="h-user" hidden>
<h2 id="h-user">A user's functions</h2>
<form id="user-form">
<label for="user-id">User id</label>
<input id="user-id" inputmode="numeric" required>
<button type="submit">Show</button>
</form>
<div id="user-detail" hidden>
<h3 id="user-title"></h3>
<ul id="user-groups" class="list"></ul>
<form id="user-grant-form">
<label for="user-grant-node">Grant KEY or PLUGIN MENU</label>
<input id="user-grant-node" required>
<button type="submit">Grant</button>
</form>
<form id="copy-form">
<label for="copy-from">Copy the functions of user</label>
<input id="copy-from" inputmode="numeric" required>
<label><input id="copy-exact" type="checkbox"> exactly (revoke what the other does not hold)</label>
<label><input id="copy-preview" type="checkbox"> preview only</label>
<button type="submit">Copy</button>
</form>
</div>
</section>

<section id="view-function" aria-labelledby="h-function" hidden>
<h2 id="h-function">A function's members</h2>
<form id="function-form">
<label for="function-node">KEY or PLUGIN MENU</label>
<input id="function-node" required>
<button type="submit">Show</button>
</form>
<div id="function-detail" hidden>
<h3 id="function-title"></h3>
<p id="function-names"></p>
<ul id="function-members" class="list"></ul>
<form id="function-grant-form">
<label for="function-grant-users">Grant to users (ids, by blanks, commas or lines)</label>
<textarea id="function-grant-users" rows="3" required></textarea>
<label><input id="function-grant-preview" type="checkbox"> preview only</label>
<button type="submit">Grant</button>
</form>
</div>
</section>

<section id="view-explain" aria-labelledby="h-explain" hidden>
<h2 id="h-explain">Why refused?</h2>
<form id="explain-form">
<label for="explain-user">User id</label>
<input id="explain-user" inputmode="numeric" required>
<label for="explain-plugin">Plug-in</label>
<input id="explain-plugin" required>
<label for="explain-menu">Menu ID</label>
<input id="explain-menu" inputmode="numeric" required>
<button type="submit">Explain</button>
</form>
<p id="explain-verdict"></p>
<ol id="explain-steps"></ol>
</section>

<section id="view-changes" aria-labelledby="h-changes" hidden>
<h2 id="h-changes">Recent changes</h2>
<button type="button" id="changes-reload">Reload</button>
<ul id="changes-list" class="list"></ul>
</section>

<section id="view-health" aria-labelledby="h-health" hidden>
<h2 id="h-health">Setup health</h2>
<button type="button" id="health-reload">Check again</button>
<p id="health-summary"></p>
<ul id="health-list" class="list"></ul>
</section>
</main>
</body>
</html>
)html";

// The views, the detail blocks and closed tree branches are hidden with the hidden attribute,
// which works through the browser's own display: none. A rule here that set display on one of them
// would win over that and show it all the time. The indentation of the tree adds up, as each level
// is a list inside the one above: the root's item is indented by 1.2em, its children by 2.4em and
// theirs by 3.6em. The minimum height of #status keeps a line free, so that the page does not jump
// when a message appears. The classes error and muted and the aria-current mark are set by the
// script.
constexpr char kCss[] = R"css(
body { font-family: system-ui, "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; margin: 0;
  color: #1b1b1b; background: #fafafa; }
header { background: #23395d; color: #fff; padding: 0.5em 1em; }
header h1 { font-size: 1.2em; margin: 0 0 0.4em; }
nav button { margin: 0 0.3em 0.3em 0; }
main { padding: 1em; max-width: 70em; }
button { font: inherit; padding: 0.2em 0.7em; cursor: pointer; }
button[aria-current="page"] { font-weight: bold; outline: 2px solid #ffd24d; }
:focus-visible { outline: 3px solid #d97706; outline-offset: 2px; }
label { margin-right: 0.4em; }
form { margin: 0.6em 0; }
input, textarea { font: inherit; }
.list { list-style: none; padding: 0; }
.list li { padding: 0.25em 0; border-bottom: 1px solid #ddd; }
.tree { list-style: none; padding-left: 1.2em; }
.muted { color: #555; font-size: 0.9em; margin-left: 0.5em; }
#status { min-height: 1.4em; }
.error { color: #a40000; }
)css";

// Requests go through api(): without a body it sends a GET, with one a POST that carries the
// anti-forgery header. A failed answer is shown in the status line and then thrown, which stops
// the caller before it touches its view; the unhandledrejection listener at the end reports errors
// such as a lost connection when that line is empty. The tree fetches a node's children when it is
// first opened and keeps them, while changes and health are read at each visit. nodeWords() takes
// exactly two words as plug-in and menu, otherwise the first word as a key. Users "7, 8" with key
// K become the lines "7 K" and "8 K".
constexpr char kScript[] = R"js('use strict';
// Every name from the catalogue is put in as text (textContent), never parsed as markup.
const csrf = document.querySelector('meta[name="zandrik-csrf"]').content;

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === 'onclick') node.addEventListener('click', value);
    else node.setAttribute(name, value);
  }
  for (const child of children) {
    node.append(typeof child === 'string' ? document.createTextNode(child) : child);
  }
  return node;
}

function say(text, isError) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.className = isError ? 'error' : '';
}

async function api(path, body) {
  const options = body === undefined ? {} : {
    method: 'POST',
    headers: {'Content-Type': 'application/json', 'X-Zandrik-CSRF': csrf},
    body: JSON.stringify(body)};
  const response = await fetch(path, options);
  const json = await response.json();
  if (!response.ok) {
    say(json.error || ('error ' + response.status), true);
    throw new Error(json.error);
  }
  return json;
}

function functionsText(node) {
  return (node.functions || []).map(f => f.plugin + ' ' + (f.menu ?? f.menu_text)).join(', ');
}

function nodeLabel(node) {
  const parts = [node.name];
  const functions = functionsText(node);
  if (functions) parts.push(functions);
  if (node.key) parts.push('key ' + node.key);
  return parts.join('  ·  ');
}

function show(view) {
  for (const section of document.querySelectorAll('main section')) {
    section.hidden = section.id !== 'view-' + view;
  }
  for (const button of document.querySelectorAll('nav button')) {
    if (button.dataset.view === view) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
  if (view === 'tree' && !document.getElementById('tree-root').firstChild) loadTree();
  if (view === 'changes') loadChanges();
  if (view === 'health') loadHealth();
}

function openFunction(key) {
  document.getElementById('function-node').value = key;
  show('function');
  loadFunction();
}

function openUser(user) {
  document.getElementById('user-id').value = String(user);
  show('user');
  loadUser();
}

function openButton(node) {
  return el('button', {type: 'button', onclick: () => openFunction(node.key)}, 'Members');
}

// Search
document.getElementById('search-form').addEventListener('submit', async event => {
  event.preventDefault();
  const text = document.getElementById('search-text').value;
  const started = performance.now();
  const found = await api('/api/search?q=' + encodeURIComponent(text) + '&limit=200');
  const list = document.getElementById('search-hits');
  list.replaceChildren();
  for (const hit of found.hits) {
    const item = el('li', {}, el('span', {class: 'muted'}, hit.ancestors.join(' / ') + ' / '),
                    el('span', {class: 'name'}, nodeLabel(hit.group)));
    if (hit.group.key) item.append(' ', openButton(hit.group));
    list.append(item);
  }
  const ms = Math.round(performance.now() - started);
  document.getElementById('search-count').textContent =
      found.total + ' found' + (found.total > found.hits.length ? ', first ' + found.hits.length
                                                                  : '') + ' (' + ms + ' ms)';
});

// Tree, a node's children at a time
function treeItem(node) {
  const item = el('li', {});
  const label = el('span', {class: 'name'}, nodeLabel(node));
  if (node.child_count > 0) {
    const toggle = el('button', {type: 'button', 'aria-expanded': 'false'}, '+');
    toggle.setAttribute('aria-label', 'open ' + node.name);
    const children = el('ul', {class: 'tree', hidden: ''});
    toggle.addEventListener('click', async () => {
      const open = toggle.getAttribute('aria-expanded') === 'true';
      if (!open && !children.firstChild) {
        const answer = await api('/api/tree?code=' + encodeURIComponent(node.code));
        for (const child of answer.children) children.append(treeItem(child));
      }
      toggle.setAttribute('aria-expanded', String(!open));
      toggle.textContent = open ? '+' : '−';
      children.hidden = open;
    });
    item.append(toggle, ' ', label, children);
  } else {
    item.append(label);
  }
  if (node.key && node.level > 0) {
    item.insertBefore(el('span', {}, ' ', openButton(node)), item.querySelector('ul'));
  }
  return item;
}

async function loadTree() {
  const answer = await api('/api/tree');
  document.getElementById('tree-root').replaceChildren(treeItem(answer.node));
}

// A change's summary, as the tool says it
function summary(result) {
  const words = [];
  if (result.dry_run) words.push('preview, nothing written:');
  for (const name of ['granted', 'already_held', 'revoked', 'not_held']) {
    if (name in result) words.push(name.replace('_', ' ') + ' ' + result[name]);
  }
  return words.join(' ');
}

function nodeWords(text) {
  const words = text.trim().split(/\s+/);
  if (words.length === 2) return {plugin: words[0], menu: words[1]};
  return {key: words[0]};
}

// User
async function loadUser() {
  const user = document.getElementById('user-id').value.trim();
  const answer = await api('/api/user?user=' + encodeURIComponent(user));
  document.getElementById('user-detail').hidden = false;
  document.getElementById('user-title').textContent =
      'User ' + answer.user + ' holds ' + answer.groups.length + ' function tree groups';
  const list = document.getElementById('user-groups');
  list.replaceChildren();
  for (const group of answer.groups) {
    list.append(el('li', {}, el('span', {class: 'name'}, nodeLabel(group)), ' ',
                   el('button', {type: 'button', onclick: async () => {
                     const result = await api('/api/revoke', {user: answer.user, key: group.key});
                     say(summary(result));
                     loadUser();
                   }}, 'Revoke')));
  }
}
document.getElementById('user-form').addEventListener('submit', event => {
  event.preventDefault();
  loadUser();
});
document.getElementById('user-grant-form').addEventListener('submit', async event => {
  event.preventDefault();
  const user = document.getElementById('user-id').value.trim();
  const body = Object.assign({user}, nodeWords(document.getElementById('user-grant-node').value));
  say(summary(await api('/api/grant', body)));
  loadUser();
});
document.getElementById('copy-form').addEventListener('submit', async event => {
  event.preventDefault();
  const result = await api('/api/copy-user', {
    from: document.getElementById('copy-from').value.trim(),
    to: document.getElementById('user-id').value.trim(),
    exact: document.getElementById('copy-exact').checked,
    preview: document.getElementById('copy-preview').checked});
  say(summary(result));
  loadUser();
});

// Function
let shownKey = '';
async function loadFunction() {
  const words = nodeWords(document.getElementById('function-node').value);
  const query = new URLSearchParams(words).toString();
  const answer = await api('/api/members?' + query);
  shownKey = answer.node.key;
  document.getElementById('function-detail').hidden = false;
  document.getElementById('function-title').textContent = answer.node.name;
  document.getElementById('function-names').textContent =
      [functionsText(answer.node), 'key ' + answer.node.key, 'code ' + answer.node.code,
       answer.users.length + ' members'].filter(Boolean).join('  ·  ');
  const list = document.getElementById('function-members');
  list.replaceChildren();
  for (const user of answer.users) {
    list.append(el('li', {}, el('button', {type: 'button', onclick: () => openUser(user)},
                                'User ' + user), ' ',
                   el('button', {type: 'button', onclick: async () => {
                     say(summary(await api('/api/revoke', {user, key: shownKey})));
                     loadFunction();
                   }}, 'Revoke')));
  }
}
document.getElementById('function-form').addEventListener('submit', event => {
  event.preventDefault();
  loadFunction();
});
document.getElementById('function-grant-form').addEventListener('submit', async event => {
  event.preventDefault();
  const users = document.getElementById('function-grant-users').value.split(/[\s,]+/)
      .filter(Boolean);
  const lines = users.map(user => user + ' ' + shownKey).join('\n');
  const preview = document.getElementById('function-grant-preview').checked;
  say(summary(await api('/api/grant', {lines, preview})));
  loadFunction();
});

// Explain
document.getElementById('explain-form').addEventListener('submit', async event => {
  event.preventDefault();
  const query = new URLSearchParams({
    user: document.getElementById('explain-user').value.trim(),
    plugin: document.getElementById('explain-plugin').value.trim(),
    menu: document.getElementById('explain-menu').value.trim()}).toString();
  const answer = await api('/api/explain?' + query);
  const verdict = document.getElementById('explain-verdict');
  verdict.textContent = 'Verdict: ' + answer.verdict + ' (data source ' + answer.data_source +
      ', kind ' + answer.kind + ')' +
      (answer.to_allow ? '. To allow it: ' + answer.to_allow.command : '');
  const steps = document.getElementById('explain-steps');
  steps.replaceChildren();
  for (const step of answer.steps) {
    const rest = Object.entries(step).filter(([name]) => name !== 'step')
        .map(([name, value]) => name + ' ' + value).join(', ');
    steps.append(el('li', {}, step.step.replace('_', ' ') + (rest ? ': ' + rest : '')));
  }
});

// Changes
async function loadChanges() {
  const answer = await api('/api/changes?limit=50');
  const list = document.getElementById('changes-list');
  list.replaceChildren();
  for (const change of answer.changes.reverse()) {
    const what = [change.time, change.change];
    if (change.user !== null) what.push('user ' + change.user);
    if (change.key !== null) what.push('key ' + change.key);
    if (change.detail !== null) what.push(change.detail);
    const who = [change.os_user, change.host, change.login, change.command]
        .filter(value => value !== null).join(' ');
    list.append(el('li', {}, what.join('  '), el('span', {class: 'muted'}, who)));
  }
  if (!answer.changes.length) list.append(el('li', {}, 'no change recorded'));
}
document.getElementById('changes-reload').addEventListener('click', loadChanges);

// Health
async function loadHealth() {
  const answer = await api('/api/doctor');
  document.getElementById('health-summary').textContent =
      answer.problems.length ? answer.problems.length + ' problems' : 'the setup works';
  const list = document.getElementById('health-list');
  list.replaceChildren();
  for (const problem of answer.problems) list.append(el('li', {class: 'error'}, problem.message));
  for (const warning of answer.warnings) list.append(el('li', {}, 'note: ' + warning.message));
  if (answer.table) {
    list.append(el('li', {}, 'table ' + answer.table.name + ': ' + answer.table.row_count + ' rows'));
  }
  if (answer.directory) {
    list.append(el('li', {}, 'directory: ' + answer.directory.group_count + ' groups'));
  }
}
document.getElementById('health-reload').addEventListener('click', loadHealth);

for (const button of document.querySelectorAll('nav button')) {
  button.addEventListener('click', () => show(button.dataset.view));
}
window.addEventListener('unhandledrejection', event => {
  if (!document.getElementById('status').textContent) say(String(event.reason), true);
});
show('search');
)js";

}  // namespace

// Adds the three GET routes of the page and does no checking of its own. The requests are checked
// by the handler that ServeGuard::Install puts in front of the routes, so the caller has to
// install the same guard on the same server, as RunServe does before it calls this. The paths / ,
// /page.js and /page.css must not be taken by another route, and the last two are also written in
// the HTML, so they change together with it. A further file for the page needs its own route here,
// as nothing is read from disk.
void InstallPage(httplib::Server& server, const ServeGuard& guard) {
  // Keeps a reference to the guard, which must outlive the handling of requests. A request that
  // comes with ?token= does not get here, since the guard answers it with a redirect; the browser
  // then returns with the session cookie, and CsrfOf looks up the value that belongs to it. A
  // request with the bearer token gets the page with an empty value, which does no harm to its
  // changes, as the guard asks for the header only from sessions. The answer must not be reused
  // for another session, and the guard's default Cache-Control: no-store header keeps browsers
  // from storing it.
  server.Get("/", [&guard](const httplib::Request& request, httplib::Response& response) {
    // The value is hex, so it needs no escaping in the attribute.
    response.set_content(std::string(kHtmlHead) + guard.CsrfOf(request) + kHtmlBody,
                         "text/html; charset=utf-8");
  });
  // Served as a file of its own because the Content-Security-Policy allows scripts from this
  // server but not inside the HTML. The text holds nothing of the session: the script finds the
  // anti-forgery value in the page's meta element, so this handler needs no guard and ignores the
  // request. The route still needs a session, which the browser shows by sending its cookie along
  // when it loads the script from the same server.
  server.Get("/page.js", [](const httplib::Request&, httplib::Response& response) {
    // The type has to be a JavaScript one: the guard sends X-Content-Type-Options: nosniff with
    // the answers, and a browser then refuses to run a script that is labelled as something else,
    // which would leave the page without any function. The charset is named because the script has
    // characters outside ASCII, the dot between the parts of a label and the minus sign of an open
    // branch.
    response.set_content(kScript, "text/javascript; charset=utf-8");
  });
  // The style sheet takes the same way as the script: default-src 'self' covers styles too, so a
  // style element or a style attribute in the HTML would have no effect, and the rules have to
  // come from a path on this server.
  server.Get("/page.css", [](const httplib::Request&, httplib::Response& response) {
    // With nosniff, a browser ignores a style sheet that is not labelled text/css. The page would
    // still work then, but without its layout and without the colour that marks errors.
    response.set_content(kCss, "text/css; charset=utf-8");
  });
}

}  // namespace zandrik::cli
