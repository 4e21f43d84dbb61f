#!/usr/bin/env python3
"""A loopback HTTPS server for the updater tests.

Serves the files of a folder. A file NAME.status next to NAME makes the server answer NAME with
that status and no body; NAME.delay makes it wait that many seconds first. The chosen port is
written to a file once the server listens.

Usage: https_server.py FOLDER CERT KEY PORT_FILE [PORT]
"""
import http.server
import os
import ssl
import sys
import time

folder, cert, key, port_file = sys.argv[1:5]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.normpath(os.path.join(folder, self.path.split('?')[0].lstrip('/')))
        if os.path.commonpath([path, os.path.abspath(folder)]) != os.path.abspath(folder):
            self.send_error(404)
            return
        if os.path.exists(path + '.delay'):
            time.sleep(float(open(path + '.delay').read()))
        if os.path.exists(path + '.status'):
            self.send_response(int(open(path + '.status').read()))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if not os.path.isfile(path):
            self.send_error(404)
            return
        body = open(path, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer.allow_reuse_address = True
server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + '.part', 'w') as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + '.part', port_file)
server.serve_forever()
