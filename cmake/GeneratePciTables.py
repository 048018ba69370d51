#!/usr/bin/env python3
"""Writes the PCI vendor and device name tables as C++ from a pci.ids file."""
import re
import sys

source, output = sys.argv[1], sys.argv[2]
vendor_line = re.compile(r'^([0-9a-fA-F]{4})\s+(.*?)\s*$')
device_line = re.compile(r'^\t([0-9a-fA-F]{4})\s+(.*?)\s*$')


def literal(text):
    # '?' is escaped so that no '??x' reads as a trigraph.
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('?', '\\?') + '"'


vendors, devices = [], []
vendor = None
with open(source, encoding='utf-8', errors='replace') as ids:
    for line in ids:
        line = line.rstrip('\n')
        if line.startswith('C '):
            break  # the device classes follow the vendors
        if not line or line.startswith('#') or line.startswith('\t\t'):
            continue
        match = vendor_line.match(line)
        if match:
            vendor = int(match.group(1), 16)
            vendors.append((vendor, match.group(2)))
            continue
        match = device_line.match(line)
        if match and vendor is not None:
            devices.append((vendor, int(match.group(1), 16), match.group(2)))

with open(output, 'w', encoding='utf-8') as out:
    out.write('// Generated from %s; do not edit.\n' % source)
    out.write('#include "common/Hardware/PciIdTables.h"\n\nnamespace Common::Hardware {\n\nnamespace {\n\n')
    out.write('constexpr PciVendorName kVendors[] = {\n')
    for vid, name in vendors:
        out.write('    { 0x%04x, %s },\n' % (vid, literal(name)))
    out.write('};\n\nconstexpr PciDeviceName kDevices[] = {\n')
    for vid, did, name in devices:
        out.write('    { 0x%04x, 0x%04x, %s },\n' % (vid, did, literal(name)))
    out.write('};\n\n} // namespace\n\n')
    out.write('std::span<const PciVendorName> PciVendorTable()\n{\n    return kVendors;\n}\n\n')
    out.write('std::span<const PciDeviceName> PciDeviceTable()\n{\n    return kDevices;\n}\n\n')
    out.write('const char* PciIdsSource()\n{\n    return %s;\n}\n\n' % literal(source))
    out.write('} // namespace Common::Hardware\n')
