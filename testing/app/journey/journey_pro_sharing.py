"""A professional shared folder on the organisation stand-in, seen by its manager and by a plain
recipient. The program enrols "Acme - ann@acme.example" and "Acme - bob@acme.example" (master
password "c0rrect Horse battery"); Ann's folder "Team" is shared with Bob; carl, dan and eve
@acme.example can receive shared vaults, and the server refuses Dan's first invitation. The
journey steers the stand-in through "$JOURNEY_WORK/org-faults" (see the program).

- Ann: the first request for Team's recipients fails: the folder row keeps the badge, "Team
  accesses" shows the error and "Retry"; the retried request is slow: the list is loading
  meanwhile, then shows "ann@acme.example (me)", an owner, and "bob@acme.example". Ann, the only
  manager, cannot give up her right (the entry does nothing).
- " Add recipients": the search asks for more than 2 characters, shows Bob as already having
  access (he cannot be chosen), then carl, dan and eve are chosen one search at a time; "Add 3
  users", confirmed, gives three stacked toasts (Dan's a failure naming the folder) and the screen
  keeps the three chosen.
- Bob: "Team" says "See accesses"; its screen has no add button and no menu on the other rows;
  his own row's menu holds " Leave shared vault" alone, which leaves the folder."""

import os
import sys
import time

from desktop import activate, key, place_window, start_keyring, type_text, wait_count
from person import (JourneyFailure, _description, _name, _parent_name, _role, _showing, _walk,
                    wait_for)
from sharing_steps import (ACCESSES_BUTTON_FROM_RIGHT, MEMBER_MENU_FROM_RIGHT, dialog,
                           disabled_entry, expect_description, labels, make_current, menu,
                           no_popup_after, row, row_description, rows, shown, tap_row,
                           tap_row_button, toast)
from two_devices import DevicePerson, say, tap_node, window_of

PASSWORD = "c0rrect Horse battery"
ANN = "PRO Acme - ann@acme.example"
BOB = "PRO Acme - bob@acme.example"
MEMBERS = "Members"
RESULTS = "Email addresses"
ADD_RECIPIENTS = "Add recipients"
CHOSEN = ["carl@acme.example", "dan@acme.example", "eve@acme.example"]


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "pro-sharing-wanted"), "w") as marker:
        marker.write("1\n")


def order(line):
    """One order to the organisation stand-in, once it is carried out."""
    with open(os.path.join(os.environ["JOURNEY_WORK"], "org-faults"), "a") as orders:
        orders.write(line + "\n")
    wait_count("org fault: " + line, 1, 10)


def unlock(person, window, vault):
    tap_node(person.find("list item", name=vault), 1 / 3)
    field = person.find("password text", name="Your vault's password")
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(PASSWORD)
    person.press("CONTINUE")
    person.find("push button", name="Lock vault", timeout=60)


def members(person):
    return rows(person, MEMBERS)


def expect_members(person, wanted, what):
    wait_for(what, lambda: members(person) == wanted, 30,
             lambda: "members: %r\n%s" % (members(person), person.describe()))
    say(what)


def loading_shown(person):
    return any(_showing(n) and _name(n) == "Loading" for n in _walk(person.app))


def recipient_states(ann):
    # Without a list (it failed) the count is 1: the manager sees the badge.
    expect_description(ann, "Team • 1", "Manage access ( ! )")
    tap_row_button(ann, "Team • 1", ACCESSES_BUTTON_FROM_RIGHT)
    ann.find("label", name="Team accesses")
    ann.find("push button", name="Retry", timeout=30)
    if members(ann) or shown(ann, ADD_RECIPIENTS):
        raise JourneyFailure("the failed list shows rows or the add button")
    texts = [text for text in labels(ann) if text not in ("Team accesses", "Retry")]
    if not texts:
        raise JourneyFailure("the failure shows no text")
    say("the failed recipient list: %r and Retry" % texts[-1])
    order("delay get-recipients-for-shared-vault 4000")
    ann.press("Retry")
    wait_for("the list loading", lambda: loading_shown(ann), 10, ann.describe)
    say("Retry: the list is loading")
    expect_members(ann, ["ann@acme.example (me)", "bob@acme.example"], "the members listed")
    if row_description(ann, "ann@acme.example (me)", MEMBERS) != "Owner":
        raise JourneyFailure("Ann is not shown as an owner")
    if shown(ann, "Retry"):
        raise JourneyFailure("Retry stays after the list came")
    # The only manager can neither give up the right nor leave.
    own = "ann@acme.example (me)"
    disabled_entry(ann, lambda: tap_row_button(ann, own, MEMBER_MENU_FROM_RIGHT, MEMBERS),
                   ["Remove ownership", "|", " Leave shared vault"], "Remove ownership",
                   "Remove ann@acme.example ownership of this shared vault?")
    say("the only manager cannot give up the right")


def results(person):
    """(address, description) of the rows of the search's list, top to bottom."""
    return [(_name(n), _description(n)) for n in _walk(person.app)
            if _showing(n) and _role(n) == "list item" and _parent_name(n) == RESULTS]


def search(person, window, text):
    field = person.find("text", name="Type email")
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(text)


def choose(person, window, address, chosen_before):
    search(person, window, address[:3])
    row(person, address, RESULTS)
    tap_row(person, address, RESULTS, 1 / 2)
    wait_for("%s chosen" % address, lambda: (address, "Selected") in results(person), 10,
             lambda: "results: %r" % results(person))
    count = chosen_before + 1
    person.find("push button", name="Add 1 user" if count == 1 else "Add %d users" % count)


def add_recipients(ann, window):
    ann.press_named(ADD_RECIPIENTS)
    ann.find("text", name="Type email")
    search(ann, window, "bo")
    ann.find_named("Please type more than 3 characters")
    search(ann, window, "bob")
    wait_for("Bob already has access", lambda: ("bob@acme.example", "Already has access")
             in results(ann), 15, lambda: "results: %r" % results(ann))
    tap_row(ann, "bob@acme.example", RESULTS, 1 / 2)
    time.sleep(0.5)
    if ("bob@acme.example", "Already has access") not in results(ann) or shown(ann, "Add 1 user"):
        raise JourneyFailure("Bob, already a recipient, could be chosen: %r" % results(ann))
    say("Bob is greyed and cannot be chosen")
    for count, address in enumerate(CHOSEN):
        choose(ann, window, address, count)
    say("three addresses chosen")
    ann.press("Add 3 users")
    dialog(ann, "Warning", "You are about to give :\n\n" + "\n".join(CHOSEN)
           + "\n\n access to shared folder Team. Proceed?")
    ann.press("PROCEED")
    wanted = ["Access granted to carl@acme.example",
              "Cannot give access to dan@acme.example : Team",
              "Access granted to eve@acme.example"]
    for text in wanted:
        toast(ann, text)
    # Stacked: all three at once, in the order of the choice.
    tops = {}
    for node in _walk(ann.app):
        if _showing(node) and _role(node) in ("label", "alert") and _name(node) in wanted:
            tops[_name(node)] = node.queryComponent().getExtents(0).y
    if len(tops) != 3:
        raise JourneyFailure("the three toasts are not shown together: %r" % tops)
    ranks = sorted(wanted, key=lambda text: tops[text])
    if ranks != wanted and ranks != list(reversed(wanted)):
        raise JourneyFailure("the toasts are not stacked in order: %r" % ranks)
    chosen = [name for name, described in results(ann) if described == "Selected"]
    if chosen != CHOSEN or not shown(ann, "Add 3 users"):
        raise JourneyFailure("the choice was not kept: %r" % results(ann))
    say("one failure of three: three stacked toasts, the screen and its choice stay")


def reader(bob_side, window):
    expect_description(bob_side, "Team • 1", "See accesses", timeout=30)
    tap_row_button(bob_side, "Team • 1", ACCESSES_BUTTON_FROM_RIGHT)
    bob_side.find("label", name="Team accesses")
    wait_for("Bob's own row", lambda: "bob@acme.example (me)" in members(bob_side), 30,
             lambda: "members: %r" % members(bob_side))
    say("Bob's members: %r" % members(bob_side))
    if shown(bob_side, ADD_RECIPIENTS) or shown(bob_side, " " + ADD_RECIPIENTS):
        raise JourneyFailure("a plain recipient is offered to add recipients")
    for other in members(bob_side):
        if other != "bob@acme.example (me)":
            make_current(bob_side, window, MEMBERS, other)
            no_popup_after(bob_side, lambda: key("shift+F10"), 1.5)
    say("no menu on the other rows, no add button")
    make_current(bob_side, window, MEMBERS, "bob@acme.example (me)")
    menu(bob_side, lambda: key("shift+F10"), [" Leave shared vault"], " Leave shared vault")
    dialog(bob_side, "Leave this shared vault?", "You will not be able to access it anymore.")
    bob_side.press("Leave")
    toast(bob_side, "Shared vault left")
    bob_side.find("push button", name="Lock vault")
    bob_side.gone("label", "Team accesses")
    wait_for("Team gone", lambda: "Team • 1" not in rows(bob_side), 30,
             lambda: "rows: %r" % rows(bob_side))
    say("Bob left Team from his own row")


def main():
    person = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "Trelvane")
    window = window_of(person.pid)[0]
    place_window(window, 0, 0, 900, 1000)
    wait_count("pro sharing vaults ready", 1, 120)
    say("vaults ready")
    order("fail get-recipients-for-shared-vault")
    unlock(person, window, ANN)
    row(person, "Team • 1")
    steps = [("recipient states", lambda: recipient_states(person)),
             ("add recipients", lambda: add_recipients(person, window))]
    for name, step in steps:
        begun = time.monotonic()
        step()
        say("step %s: %.1f s" % (name, time.monotonic() - begun))
    begun = time.monotonic()
    person.press("Back")
    person.find("label", name="Team accesses")
    person.press("Back")
    # The list as last loaded: Ann and Bob.
    expect_description(person, "Team • 1", "Manage access (+1)")
    person.press("Lock vault")
    unlock(person, window, BOB)
    reader(person, window)
    say("step reader: %.1f s" % (time.monotonic() - begun))


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")
