"""netsh for a test machine (the machine folder in WINAPI_MACHINE): "netsh interface ..."
and "netsh wlan ..." on the machine's state, each run one JSON line of state/netsh.log.
The machine's tools/netsh runs it with the system Python (tests/support/NetshTool.h)."""
import json, os, stat, sys
import xml.etree.ElementTree as ET

root = os.environ["WINAPI_MACHINE"]
args = sys.argv[1:]
state_dir = os.path.join(root, "state")
os.makedirs(state_dir, exist_ok=True)
entry = {"args": args}

def load(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default

def save(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2)
    os.replace(tmp, path)

def finish(code, text):
    entry["exit"] = code
    with open(os.path.join(state_dir, "netsh.log"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")
    print(text)
    sys.exit(code)

def value(arg, key):
    if arg.lower().startswith(key + "="):
        v = arg[len(key) + 1:]
        if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
            v = v[1:-1]
        return v
    return None

def named(arg, key):
    v = value(arg, key)
    return arg if v is None else v

adapters_path = os.path.join(root, "adapters.json")
interfaces_path = os.path.join(state_dir, "netsh-interfaces.json")
wlan_path = os.path.join(root, "wlan.json")

def interface_change(name, change):
    adapters = load(adapters_path, None)
    if adapters is not None:
        match = [a for a in adapters.get("adapters", []) if a.get("friendlyName") == name]
        if not match:
            finish(1, "Element not found.")
        for a in match:
            change(None, a)
    table = load(interfaces_path, {})
    record = table.setdefault(name, {"enabled": True, "dhcp": True, "dnsDhcp": True, "dns": []})
    change(record, None)
    save(interfaces_path, table)
    if adapters is not None:
        save(adapters_path, adapters)

def interface_command(a):
    low = [x.lower() for x in a]
    if low[:3] == ["ipv4", "set", "address"] and len(a) >= 5 and low[4] == "dhcp":
        def change(r, ad):
            if r is not None: r["dhcp"] = True
            if ad is not None: ad["dhcp"] = True
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:3] == ["ipv4", "set", "address"] and len(a) == 8 and low[4] == "static":
        address, mask, gateway = a[5], a[6], a[7]
        def change(r, ad):
            if r is not None: r.update({"dhcp": False, "address": address, "mask": mask, "gateway": gateway})
            if ad is not None:
                ad.update({"dhcp": False, "addresses": [{"address": address, "mask": mask}], "gateways": [gateway]})
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:3] == ["ipv4", "set", "dnsservers"] and len(a) == 5 and low[4] == "dhcp":
        def change(r, ad):
            if r is not None: r.update({"dnsDhcp": True, "dns": []})
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:3] == ["ipv4", "delete", "dnsservers"] and len(a) == 5 and low[4] == "all":
        def change(r, ad):
            if r is not None: r.update({"dnsDhcp": False, "dns": []})
            if ad is not None: ad["dns"] = []
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:3] == ["ipv4", "set", "dns"] and len(a) == 7 and low[4] == "static" and low[6] == "primary":
        server = a[5]
        def change(r, ad):
            if r is not None: r.update({"dnsDhcp": False, "dns": [server]})
            if ad is not None: ad["dns"] = [server]
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:3] == ["ipv4", "add", "dns"] and len(a) == 6 and value(a[5], "index") is not None:
        server, index = a[4], int(value(a[5], "index"))
        def change(r, ad):
            for target in ([r["dns"]] if r is not None else []) + ([ad.setdefault("dns", [])] if ad is not None else []):
                target.insert(min(index - 1, len(target)), server)
        interface_change(named(a[3], "name"), change)
        finish(0, "Ok.")
    if low[:2] == ["set", "interface"] and len(a) == 4 and low[3] in ("enabled", "disabled"):
        on = low[3] == "enabled"
        def change(r, ad):
            if r is not None: r["enabled"] = on
            if ad is not None: ad["operStatus"] = "up" if on else "down"
        interface_change(named(a[2], "name"), change)
        finish(0, "Ok.")
    finish(1, "The syntax supplied for this command is not valid.")

def wlan_interface(wlan, name):
    for i in wlan.get("interfaces", []):
        if i.get("name") == name:
            return i
    finish(1, 'There is no such wireless interface on the system.')

def wlan_command(a):
    wlan = load(wlan_path, None)
    if wlan is None:
        finish(1, "The Wireless AutoConfig Service (wlansvc) is not running.")
    low = [x.lower() for x in a]
    if low[:2] == ["add", "profile"] and len(a) == 4:
        path, iface = value(a[2], "filename"), value(a[3], "interface")
        if path is None or iface is None:
            finish(1, "The syntax supplied for this command is not valid.")
        wlan_interface(wlan, iface)
        try:
            entry["fileMode"] = oct(stat.S_IMODE(os.stat(path).st_mode))
            entry["folderMode"] = oct(stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode))
            with open(path, "rb") as f:
                raw = f.read()
            doc = ET.fromstring(raw)
        except (OSError, ET.ParseError):
            finish(1, "The system cannot find the file specified.")
        ns = {"w": "http://www.microsoft.com/networking/WLAN/profile/v1"}
        name = doc.findtext("w:name", "", ns)
        hexssid = doc.findtext("w:SSIDConfig/w:SSID/w:hex", "", ns)
        ssid = bytes.fromhex(hexssid).decode("utf-8") if hexssid else doc.findtext("w:SSIDConfig/w:SSID/w:name", "", ns)
        profiles = [p for p in wlan.get("profiles", []) if not (p.get("name") == name and p.get("interface") == iface)]
        profiles.append({"name": name, "interface": iface, "ssid": ssid,
                         "key": doc.findtext("w:MSM/w:security/w:sharedKey/w:keyMaterial", "", ns),
                         "xml": raw.decode("utf-8")})
        wlan["profiles"] = profiles
        save(wlan_path, wlan)
        finish(0, "Profile %s is added on interface %s." % (name, iface))
    if low[:1] == ["connect"] and len(a) == 4:
        name, ssid, iface = value(a[1], "name"), value(a[2], "ssid"), value(a[3], "interface")
        if None in (name, ssid, iface):
            finish(1, "The syntax supplied for this command is not valid.")
        interface = wlan_interface(wlan, iface)
        profile = next((p for p in wlan.get("profiles", []) if p.get("name") == name and p.get("interface") in ("", iface)), None)
        if profile is None:
            finish(1, 'There is no profile "%s" assigned to the specified interface.' % name)
        network = next((n for n in wlan.get("networks", []) if n.get("ssid") == ssid), None)
        if network is None or profile.get("ssid") != ssid:
            finish(1, "The network specified by profile \"%s\" is not available to connect." % name)
        if profile.get("key", "") != network.get("key", ""):
            finish(1, "The network connection failed: the network key does not match.")
        interface["connection"] = ssid
        interface["profile"] = name
        interface["pendingPolls"] = interface.get("associationPolls", 0)
        save(wlan_path, wlan)
        finish(0, "Connection request was completed successfully.")
    if low[:1] == ["disconnect"] and len(a) == 2:
        iface = named(a[1], "interface")
        interface = wlan_interface(wlan, iface)
        interface["connection"] = ""
        interface["profile"] = ""
        interface["pendingPolls"] = 0
        save(wlan_path, wlan)
        finish(0, 'Disconnection request was completed successfully for interface "%s".' % iface)
    finish(1, "The syntax supplied for this command is not valid.")

if args[:1] and args[0].lower() == "interface":
    interface_command(args[1:])
if args[:1] and args[0].lower() == "wlan":
    wlan_command(args[1:])
finish(1, "The following command was not found: %s." % " ".join(args))
