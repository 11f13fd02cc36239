"""Uploads every .vcf card of a folder to a CardDAV address book with PUT and If-None-Match: *,
over N kept-alive connections with one request in flight each: the least a client can do.
Usage: carddav_bare_client.py FOLDER BOOK_URL CONNECTIONS [USER PASSWORD]"""

import base64
import http.client
import os
import sys
import threading
import urllib.parse


def main(folder, book, connections, user=None, password=None):
    url = urllib.parse.urlsplit(book)
    names = sorted(name for name in os.listdir(folder) if name.endswith(".vcf"))
    headers = {"If-None-Match": "*", "Content-Type": "text/vcard; charset=utf-8"}
    if user:
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        headers["Authorization"] = "Basic " + token
    failures = []
    lock = threading.Lock()

    def upload(part):
        connection = http.client.HTTPConnection(url.hostname, url.port)
        for name in part:
            with open(os.path.join(folder, name), "rb") as file:
                body = file.read()
            connection.request("PUT", url.path + name, body=body, headers=headers)
            response = connection.getresponse()
            response.read()
            if response.status not in (201, 204):
                with lock:
                    failures.append((name, response.status))
        connection.close()

    threads = [threading.Thread(target=upload, args=(names[i::connections],))
               for i in range(connections)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        sys.exit(f"{len(failures)} cards failed, such as {failures[0]}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), *sys.argv[4:6])
