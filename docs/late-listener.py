#!/usr/bin/env python3
"""Does a screen reader that starts after a WebKitGTK window opened hear the page's events?

A minimal reproduction, with nothing of Nestlane in it: one GTK 4 window with one WebKit 6.0
webview, whose page flips a checkbox's aria-checked every half second, and a listener in a process
of its own, as a screen reader is: it registers for object events, reads the window's tree down to
the page (as a screen reader does when it arrives) and counts the checkbox's state changes. It
starts either before the page is loaded ("early") or once the page shows ("late").

Usage: python3 docs/late-listener.py early|late [same-site|new-site]
  same-site  the page stays as it is (default)
  new-site   once the listener is there, the webview opens another site, in a new web process

Needs gir1.2-webkit-6.0, gir1.2-gtk-4.0, python3-gi, python3-pyatspi and at-spi2-core, a display
and a session bus of its own, with the toolkit's accessibility on: for example
  xvfb-run -a dbus-run-session python3 docs/late-listener.py late
Set WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 to compare with the web process unsandboxed (for
this reproduction only). docs/HACKING.md has what it shows.
"""
import http.server
import os
import subprocess
import sys
import threading
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

when = sys.argv[1] if len(sys.argv) > 1 else 'late'
move = sys.argv[2] if len(sys.argv) > 2 else 'same-site'


def listen(seconds, window_process):
    """The screen reader's side: what the page's checkbox sends, counted for a while."""
    heard = []
    listener = Atspi.EventListener.new(lambda event: heard.append(event.type))
    listener.register('object:state-changed:checked')

    def walk(node, depth=0):
        try:
            for index in range(node.get_child_count() if depth < 30 else 0):
                child = node.get_child_at_index(index)
                if child is not None:
                    walk(child, depth + 1)
        except GLib.Error:
            pass

    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app is not None and app.get_process_id() == window_process:
                walk(app)
        pause = time.monotonic() + 1
        while time.monotonic() < pause:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)
    print(len(heard))


if when == 'listen':
    listen(float(move), os.getppid())
    sys.exit(0)
if when not in ('early', 'late') or move not in ('same-site', 'new-site'):
    sys.exit(__doc__)

gi.require_version('Gtk', '4.0')
gi.require_version('WebKit', '6.0')
from gi.repository import Gtk, WebKit  # noqa: E402

PAGE = (b'<!doctype html><html lang="en"><title>Ticks</title><h1>Ticks</h1>'
        b'<div id="box" role="checkbox" aria-checked="false">Tick</div>'
        b'<script>setInterval(() => { const box = document.getElementById("box");'
        b' box.setAttribute("aria-checked", box.getAttribute("aria-checked") === "true" ? "false" : "true"); }, 500);'
        b'</script>')


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


# Two sites: the second one's page is drawn by a web process of its own.
servers = [http.server.ThreadingHTTPServer((host, 0), Page) for host in ('127.0.0.1', '127.0.0.2')]
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
first, second = (f'http://{s.server_address[0]}:{s.server_address[1]}/' for s in servers)

window = Gtk.Window(title='Late listener')
view = WebKit.WebView()
window.set_child(view)
window.set_default_size(600, 400)
window.present()
context = GLib.MainContext.default()


def run_for(seconds, until=lambda: False):
    end = time.monotonic() + seconds
    while time.monotonic() < end and not until():
        context.iteration(False)
        time.sleep(0.01)


def start_listener():
    return subprocess.Popen([sys.executable, __file__, 'listen', '10'], stdout=subprocess.PIPE, text=True)


reader = start_listener() if when == 'early' else None
run_for(1)
view.load_uri(first)
run_for(4)  # the page shows and ticks: a screen reader that starts now is a late one
if when == 'late':
    reader = start_listener()
    run_for(2)
if move == 'new-site':
    view.load_uri(second)
run_for(30, until=lambda: reader.poll() is not None)
print(f'{when} listener, {move}: {reader.stdout.read().strip()} of the page\'s checkbox changes heard '
      f'(WebKitGTK {WebKit.get_major_version()}.{WebKit.get_minor_version()}.{WebKit.get_micro_version()}, '
      f'GTK {Gtk.get_major_version()}.{Gtk.get_minor_version()}.{Gtk.get_micro_version()}, '
      f'sandbox {"off" if os.environ.get("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") else "on"})')
