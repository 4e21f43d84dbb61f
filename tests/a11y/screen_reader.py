#!/usr/bin/env python3
"""The real program, read and driven through AT-SPI as a screen reader (Orca) does.

Usage: screen_reader.py PROGRAM GTK_VERSION

Two saved sites are served on loopback addresses; the child's daily time is five minutes and a
little from its end. The test finds the home screen's tiles by name and role, opens one through
the AT-SPI action interface, reads the saved page's heading under the content webview, receives
the warning before the end of the time as an event, follows the page's link to an unsaved host
and reads the refusal, asks for a parent and finds the PIN field by its label, then types the
PIN into the parent's prompt and reads the parent's screen, whose every field must be labelled.
Started again, once with the day's time spent and once outside the day's hours, it presses a tile
and reads the time-up and the resting screen. Along the way, no focusable node it meets may be
nameless.

Exit status 77 (skipped) where the toolkit is older than GTK 4.18: before it, the webviews'
content is not in the window's accessibility tree.
"""
import datetime
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
program, gtk_version = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ''


def version_tuple(text):
    return tuple(int(part) for part in text.split('.')[:2] if part.isdigit())


if not gtk_version or version_tuple(gtk_version) < (4, 18):
    print(f'skipped: GTK {gtk_version or "(unknown)"} does not put a webview\'s content in the accessibility tree (4.18 does)')
    sys.exit(SKIP)
try:
    import gi
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    print(f'skipped: AT-SPI for Python is missing ({error}); scripts/install-deps installs python3-pyatspi')
    sys.exit(SKIP)

# The PIN 1234, as the settings file keeps it.
PIN_HASH = '$argon2id$v=19$m=19456,t=2,p=1$IiUduJYNuDF899AkHT+X6A$IwNNoe8408XQ2pS1pZCngQTdNrGnDXJ92tBkDFVQAs0'
PAGES = {
    '127.0.0.1': '<!doctype html><html lang="en"><title>Forest animals</title><h1>Animals of the forest</h1>'
                 '<p>Foxes, owls and badgers live here.</p><p><a href="http://127.0.0.3:{port}/">Games</a></p>',
    '127.0.0.2': '<!doctype html><html lang="en"><title>Space</title><h1>The planets</h1><p>Eight of them.</p>',
}
requests = []


class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        host = self.server.server_address[0]
        requests.append((host, self.path))
        body = PAGES[host].format(port=self.server.server_address[1]).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(host, port=0):
    server = http.server.ThreadingHTTPServer((host, port), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


failures = []
app = None


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f'FAILED: {message}')
        if app is not None and len(failures) == 1:
            print('the window as the screen reader reads it:')
            dump(app)
    return condition


def dump(top):
    for node, depth in walk(top, limit=30):
        state = states(node)
        focusable = state is not None and state.contains(Atspi.StateType.FOCUSABLE)
        print(f'{"  " * depth}{role(node)} "{name(node)}"{" focusable" if focusable else ""} {text_of(node)[:60]!r}')


# --- reading the tree ------------------------------------------------------------------------

def children(node):
    try:
        count = node.get_child_count()
    except GLib.Error:
        return []
    found = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def walk(node, depth=0, limit=40):
    """Every node under node, with its depth, skipping what vanished while being read."""
    yield node, depth
    if depth >= limit:
        return
    for child in children(node):
        yield from walk(child, depth + 1, limit)


def role(node):
    try:
        return node.get_role_name()
    except GLib.Error:
        return ''


def name(node):
    try:
        return node.get_name() or ''
    except GLib.Error:
        return ''


def states(node):
    try:
        return node.get_state_set()
    except GLib.Error:
        return None


def text_of(node):
    """The node's own text, through the Text interface where it has one."""
    try:
        if node.get_text_iface() is not None:
            return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or ''
    except (GLib.Error, AttributeError, TypeError):
        pass
    return ''


def find(app, wanted, timeout=30):
    """The first node for which wanted(node) holds, asking again until the timeout."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for node, depth in walk(app):
            if wanted(node):
                return node, depth
        pump(0.3)
    return None, None


def pump(seconds):
    """Lets events arrive for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def ancestors(node):
    found = []
    while node is not None:
        try:
            node = node.get_parent()
        except GLib.Error:
            break
        if node is not None:
            found.append(node)
    return found


def document_uri(node):
    """The address of the web document a node belongs to."""
    for above in [node] + ancestors(node):
        if role(above) in ('document web', 'document frame'):
            try:
                document = above.get_document_iface()
                for key in ('URI', 'DocURL', 'URL'):
                    value = document.get_document_attribute_value(key) if document else None
                    if value:
                        return value
            except (GLib.Error, AttributeError):
                pass
            return ''
    return None


def press(node):
    action = node.get_action_iface()
    if not check(action is not None and action.get_n_actions() > 0, f'{role(node)} "{name(node)}" offers no action'):
        return
    action.do_action(0)


def nameless_focusables(app):
    """Focusable nodes a screen reader would have to call nothing: no name, no text of their own."""
    found = []
    for node, _ in walk(app):
        state = states(node)
        if state is None or not state.contains(Atspi.StateType.FOCUSABLE) or not state.contains(Atspi.StateType.SHOWING):
            continue
        if role(node) in ('frame', 'window', 'document web', 'document frame', 'panel', 'filler', 'scroll pane', 'section'):
            continue
        if not name(node).strip() and not text_of(node).strip():
            found.append(f'{role(node)} under {" < ".join(role(a) for a in ancestors(node)[:4])}')
    return found


# --- the test -------------------------------------------------------------------------------

work = tempfile.mkdtemp(prefix='nestlane-a11y-')
program_process = None
try:
    site_one = serve('127.0.0.1')
    port = site_one.server_address[1]
    site_two = serve('127.0.0.2', port)

    data = os.path.join(work, 'data', 'app.nestlane.Nestlane')
    os.makedirs(data)
    sites = [
        {'name': 'Forest animals', 'url': f'http://127.0.0.1:{port}/', 'domain': '127.0.0.1'},
        {'name': 'Space', 'url': f'http://127.0.0.2:{port}/', 'domain': '127.0.0.2'},
    ]
    today = datetime.date.today().strftime('%Y-%m-%d')

    events = []

    def heard(event):
        detail = ''
        try:
            value = event.any_data
            detail = value if isinstance(value, str) else (value.get_value() if hasattr(value, 'get_value') else '')
            detail = detail if isinstance(detail, str) else ''
        except Exception:  # noqa: BLE001 - a vanished source
            pass
        events.append((event.type, name(event.source) if event.source else '', detail))

    listener = Atspi.EventListener.new(heard)
    for kind in ('object:announcement', 'object:text-changed:insert', 'object:children-changed:add', 'object:property-change:accessible-name'):
        listener.register(kind)

    environment = {key: value for key, value in os.environ.items() if key not in ('NO_AT_BRIDGE', 'GTK_A11Y')}
    environment.update(HOME=work, XDG_DATA_HOME=os.path.join(work, 'data'), XDG_CONFIG_HOME=os.path.join(work, 'config'),
                       XDG_CACHE_HOME=os.path.join(work, 'cache'), LANGUAGE='en', LANG='C.UTF-8')

    def start(seconds_used, **settings):
        """The program on a fresh start, with the day's use so far; returns its application node."""
        global app, program_process
        with open(os.path.join(data, 'nestlane.json'), 'w', encoding='utf-8') as file:
            json.dump({'sites': sites, 'pin_hash': PIN_HASH, 'language': 'en', 'daily_limit': 10, **settings}, file)
        with open(os.path.join(data, 'usage.json'), 'w', encoding='utf-8') as file:
            json.dump({today: {'seconds': {'127.0.0.2': seconds_used}}}, file)
        app = None
        program_process = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL,
                                           stdout=open(os.path.join(work, 'stdout'), 'a'), stderr=open(os.path.join(work, 'stderr'), 'a'),
                                           start_new_session=True)
        end = time.monotonic() + 60
        while app is None and time.monotonic() < end:
            desktop = Atspi.get_desktop(0)
            for candidate in children(desktop):
                try:
                    if candidate.get_process_id() == program_process.pid:
                        app = candidate
                except GLib.Error:
                    pass
            pump(0.3)
        if not check(app is not None, 'the program never appeared on the accessibility bus'):
            raise SystemExit
        return app

    def stop():
        global program_process
        if program_process is None:
            return
        try:
            os.killpg(program_process.pid, signal.SIGTERM)
            program_process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(program_process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        program_process = None

    # 5 minutes and 5 seconds left: the warning comes with the visit's first ticks.
    app = start(295)

    # The first screen says what Nestlane is; "Continue" leads home.
    go_on, _ = find(app, lambda node: role(node) == 'button' and name(node) == 'Continue', timeout=60)
    if check(go_on is not None, 'the first screen has no "Continue" button'):
        press(go_on)

    # The home screen's tiles, by role and name, inside the interface webview's document.
    tile, depth = find(app, lambda node: role(node) in ('button', 'push button', 'link') and 'Forest animals' in name(node))
    other, _ = find(app, lambda node: role(node) in ('button', 'push button', 'link') and 'Space' in name(node), timeout=5)
    check(tile is not None and other is not None, 'the home screen\'s two tiles are not buttons named for their sites')
    if tile is not None:
        print(f'tile "{name(tile)}" ({role(tile)}) at depth {depth}, in {document_uri(tile)}')
        check((document_uri(tile) or '').startswith('nestlane://'), 'the tiles are not in the interface webview\'s page')
        unnamed = nameless_focusables(app)
        check(not unnamed, f'focusable nodes without a name on the home screen: {unnamed}')
        press(tile)

    # The saved page's own heading, under the content webview.
    heading, depth = find(app, lambda node: role(node) == 'heading' and name(node) == 'Animals of the forest')
    if check(heading is not None, 'the saved page\'s heading is not in the tree'):
        uri = document_uri(heading)
        print(f'heading "{name(heading)}" at depth {depth}, in {uri}')
        check(uri == f'http://127.0.0.1:{port}/', f'the heading is not in the saved page\'s document but in {uri}')
    # Time counts only in the focused window: the test display has no window manager to give it.
    subprocess.run(['xdotool', 'search', '--pid', str(program_process.pid), '--onlyvisible', '--name', '.', 'windowfocus'],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    back, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Home', timeout=10)
    check(back is not None, 'the strip\'s home button is not there by name')

    # The warning before the end of the time reaches the screen reader as an event of its own.
    warning = '5 minutes left today'
    end = time.monotonic() + 40
    while time.monotonic() < end and not any(warning in (source + ' ' + detail) for _, source, detail in events):
        pump(0.5)
    announced = [event for event in events if warning in (event[1] + ' ' + event[2])]
    print(f'the warning came as: {sorted(set(kind for kind, _, _ in announced))}')
    if not announced:
        print('heard:', sorted(set((kind, detail[:40]) for kind, _, detail in events))[:60])
    check(announced, f'no event carried "{warning}"; heard {len(events)} events')

    # A link to an unsaved host: the refusal is read out, and the parent's way in is labelled.
    link, _ = find(app, lambda node: role(node) == 'link' and name(node) == 'Games')
    if check(link is not None, 'the saved page\'s link is not in the tree'):
        press(link)
    refusal, _ = find(app, lambda node: "This site isn't in your list" in (name(node) + text_of(node)))
    check(refusal is not None, 'the refusal\'s message is not in the tree')
    explanation, _ = find(app, lambda node: 'only opens the sites a parent has saved' in (name(node) + text_of(node)), timeout=5)
    check(explanation is not None, 'the refusal\'s explanation is not in the tree')
    add, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Parent: add this site')
    if check(add is not None, 'the refusal offers no "Parent: add this site" button'):
        unnamed = nameless_focusables(app)
        check(not unnamed, f'focusable nodes without a name on the refusal: {unnamed}')
        press(add)
    pin, _ = find(app, lambda node: role(node) in ('password text', 'entry', 'text') and name(node) == 'Parent PIN')
    check(pin is not None, 'the PIN field is not labelled "Parent PIN"')
    check(not any(host == '127.0.0.3' for host, _ in requests), 'the unsaved host was asked')

    # The parent's screen: home, "Parent", the PIN typed into its labelled field, "Unlock". Every
    # field there has a name a screen reader can say.
    back, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Back', timeout=10)
    if check(back is not None, 'the request screen has no "Back" button'):
        press(back)
    home, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Home', timeout=10)
    if check(home is not None, 'the refusal has no "Home" button'):
        press(home)
    parent, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Parent')
    if check(parent is not None, 'the home screen has no "Parent" button'):
        press(parent)
    pin, _ = find(app, lambda node: role(node) in ('password text', 'entry', 'text') and name(node) == 'Parent PIN')
    if check(pin is not None, 'the parent\'s PIN prompt has no field labelled "Parent PIN"'):
        # Typed as a person types it, into the field the screen reader moved the focus to.
        Atspi.Component.grab_focus(pin)
        pump(0.3)
        subprocess.run(['xdotool', 'type', '--delay', '50', '1234'], check=False)
        unlock, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Unlock', timeout=5)
        if check(unlock is not None, 'the PIN prompt has no "Unlock" button'):
            press(unlock)
    title, _ = find(app, lambda node: role(node) == 'heading' and name(node) == 'Manage sites')
    if check(title is not None, 'the PIN did not open the parent\'s screen'):
        fields = [node for node, _ in walk(app)
                  if role(node) in ('entry', 'password text', 'combo box', 'check box', 'radio button', 'spin button', 'slider', 'toggle button')]
        print(f'the parent\'s screen has {len(fields)} fields')
        def described(node):
            state = states(node)
            showing = state is not None and state.contains(Atspi.StateType.SHOWING)
            above = next((f'{role(a)} "{name(a)}"' for a in ancestors(node) if name(a).strip()), '')
            return f'{role(node)}{"" if showing else " (not showing)"} in {above}'
        unnamed = [described(node) for node in fields if not name(node).strip()]
        check(fields and not unnamed, f'fields without a label on the parent\'s screen: {unnamed}')
        unnamed = nameless_focusables(app)
        check(not unnamed, f'focusable nodes without a name on the parent\'s screen: {unnamed}')

    # The end of the day's time, and the hours outside which Nestlane rests: each screen is read out
    # when a tile is pressed, with its way to a parent.
    now = datetime.datetime.now()
    elsewhere = {'from': '00:00', 'to': '00:30'} if now.hour >= 1 else {'from': '23:00', 'to': '23:30'}
    weekday = ('mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun')[now.weekday()]
    for what, used, settings, title, text in (
            ('the time-up screen', 600, {}, "That's all for today", "Today's time on Nestlane is used up."),
            ('the resting screen', 0, {'hours': {weekday: elsewhere}}, 'Nestlane is resting', 'It opens again')):
        stop()
        app = start(used, **settings)
        go_on, _ = find(app, lambda node: role(node) == 'button' and name(node) == 'Continue', timeout=60)
        if check(go_on is not None, f'no "Continue" button before {what}'):
            press(go_on)
        tile, _ = find(app, lambda node: role(node) in ('button', 'push button', 'link') and 'Space' in name(node))
        if check(tile is not None, f'no tile to press for {what}'):
            press(tile)
        heading, _ = find(app, lambda node: role(node) == 'heading' and name(node) == title)
        check(heading is not None, f'{what} has no heading "{title}"')
        said, _ = find(app, lambda node: text in (name(node) + text_of(node)), timeout=5)
        if check(said is not None, f'{what} does not say "{text}"'):
            print(f'{what}: "{title}", "{(name(said) or text_of(said)).strip()}"')
        add, _ = find(app, lambda node: role(node) in ('button', 'push button') and name(node) == 'Parent: add more time', timeout=5)
        check(add is not None, f'{what} offers no "Parent: add more time" button')
        unnamed = nameless_focusables(app)
        check(not unnamed, f'focusable nodes without a name on {what}: {unnamed}')
finally:
    if program_process is not None:
        stop()
    if failures and os.path.exists(os.path.join(work, 'stderr')):
        with open(os.path.join(work, 'stderr'), encoding='utf-8', errors='replace') as errors:
            print('the program\'s errors:\n' + errors.read()[-3000:])
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f'0 passed, {len(failures)} failed')
    sys.exit(1)
print('the screen reader read every screen')
