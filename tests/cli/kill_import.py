#!/usr/bin/env python3
"""Kills 50 000-record imports with SIGKILL at moments spread over the run, each followed by
another import into the same folder: the folder must end with none or all of the killed import's
cards, no temporary file, and a line that says what became of an import that left something."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PEOPLE = 50000
KILLS = 20

MAP = """<?xml version="1.0"?>
<Map Version="2.0" AddressBook="Apple Address Book" Group="" RangeStart="1" RangeEnd="-1">
  <Link><AddressBookField ID="FirstName"/><ImportField Index="0"/></Link>
  <Link><AddressBookField ID="LastName"/><ImportField Index="1"/></Link>
  <Link><AddressBookField ID="Phone" Label="LabelWork"/><ImportField Index="2"/></Link>
</Map>
"""


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def folder_state(folder):
    names = os.listdir(folder) if os.path.isdir(folder) else []
    cards = sum(1 for n in names if n.endswith(".vcf"))
    temporary = sum(1 for n in names if n.endswith(".tmp"))
    return cards, temporary


def main():
    program = sys.argv[1]
    # A memory file system when there is one: removing a million small files from a disk takes
    # minutes, and a kill of the process tests the same steps on either.
    memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="quillbrook-kill-", dir=memory)
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), LC_ALL="C.UTF-8")
        map_file = os.path.join(work, "people.map")
        write(map_file, MAP)
        many = os.path.join(work, "many.csv")
        write(many, "First,Last,Phone\n" + "".join(
            f"Person{i},Family{i},+31 6 {i}\n" for i in range(PEOPLE)))
        one = os.path.join(work, "one.csv")
        write(one, "First,Last,Phone\nLater,Run,+31 6 1\n")
        store = os.path.join(work, "contacts")

        def run(csv):
            return subprocess.run([program, "--quiet", "--map", map_file, "--store", store, csv],
                                  env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, check=False)

        began = time.monotonic()
        whole = run(many)
        duration = time.monotonic() - began
        if whole.returncode != 0 or folder_state(store) != (PEOPLE, 0):
            print("the uninterrupted import failed:", whole.returncode, whole.stderr,
                  folder_state(store))
            return 1
        print(f"one import of {PEOPLE} people: {duration:.2f} s")

        failures = 0
        outcomes = {}
        for kill in range(KILLS):
            shutil.rmtree(store)
            moment = duration * (kill + 0.5) / KILLS
            child = subprocess.Popen([program, "--quiet", "--map", map_file, "--store", store,
                                      many], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(moment)
            child.send_signal(signal.SIGKILL)
            child.wait()
            cards, temporary = folder_state(store)
            after = run(one)
            final_cards, final_temporary = folder_state(store)
            left = final_cards - 1
            if child.returncode != -signal.SIGKILL:
                state = "ended before the kill"
            elif 0 < cards < PEOPLE:
                state = "killed while the cards got their names"
            elif cards == PEOPLE:
                state = "killed after the names"
            elif temporary > 0:
                state = "killed while it wrote the cards"
            else:
                state = "killed before any card"
            outcomes[state] = outcomes.get(state, 0) + 1
            line = (f"kill {kill + 1} at {moment:.2f} s: {state}; {cards} cards and {temporary} "
                    f"temporary files left; after the next run {left} cards of it")
            print(line)
            problems = []
            if after.returncode != 0:
                problems.append(f"the next run failed ({after.returncode}): {after.stderr}")
            if left not in (0, PEOPLE):
                problems.append(f"{left} cards of the killed import")
            if final_temporary != 0:
                problems.append(f"{final_temporary} temporary files left")
            if (0 < cards < PEOPLE or temporary > 0) and "interrupted" not in after.stderr:
                problems.append("no line about the interrupted import: " + after.stderr)
            if "interrupted" in after.stderr:
                print("  " + after.stderr.strip().replace("\n", "\n  "))
            for problem in problems:
                print("  FAILED:", problem)
            failures += 1 if problems else 0
        print("moments:", ", ".join(f"{state} {count}" for state, count in outcomes.items()))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
