"""A stand-in of logind on a private "system" bus: it owns org.freedesktop.login1 and answers
which session a process belongs to (always one session, "c1"), and locks it on request as
logind does: LockSession emits the session's Lock signal, SetLockedHint its PropertiesChanged.
Prints "ready" once the name is owned."""

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SESSION_ID = "c1"
SESSION_PATH = "/org/freedesktop/login1/session/c1"


class Session(dbus.service.Object):
    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(SESSION, in_signature="b", out_signature="")
    def SetLockedHint(self, locked):
        self.PropertiesChanged(SESSION, {"LockedHint": dbus.Boolean(locked)},
                               dbus.Array([], signature="s"))


class Manager(dbus.service.Object):
    def __init__(self, bus, session):
        super().__init__(bus, "/org/freedesktop/login1")
        self.session = session

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        if session_id not in (SESSION_ID, "auto"):
            raise dbus.exceptions.DBusException(
                "No session '%s' known" % session_id,
                name="org.freedesktop.login1.NoSuchSession")
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="")
    def LockSession(self, session_id):
        self.session.Lock()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    session = Session(bus, SESSION_PATH)
    manager = Manager(bus, session)
    name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del manager, name


if __name__ == "__main__":
    sys.exit(main())
