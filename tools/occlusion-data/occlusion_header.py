#!/usr/bin/env python3
"""Prints the header of a baked occlusion data file, read with struct alone.

  occlusion_header.py <file>

One "name value" line per header field, in the order and format of
occlusion-dump (unsigned words in decimal, floats with nine significant
digits), so that the two print the same lines for a file the runtime loads.
The byte order comes from the magic in the first word's high half (0xD600);
a file whose first word holds it in the other byte order is read that way.
Exits 1 with "error: ..." on a file without the magic or shorter than the
header.
"""
import struct
import sys

# (name, byte offset, float?) - the table of OcclusionHeaderFields.h.
FIELDS = [
    ("magic_version", 0x00, False), ("total_length", 0x08, False), ("size_threshold", 0x0C, True),
    ("flags", 0x10, False), ("bounds_min_x", 0x14, True), ("bounds_min_y", 0x18, True),
    ("bounds_min_z", 0x1C, True), ("bounds_max_x", 0x20, True), ("bounds_max_y", 0x24, True),
    ("bounds_max_z", 0x28, True), ("tile_nodes", 0x2C, False), ("tile_codes", 0x30, False),
    ("tile_splits", 0x3C, False), ("static_objects", 0x40, False), ("object_boxes", 0x44, False),
    ("object_distances", 0x48, False), ("no_user_ids", 0x4C, False), ("object_user_ids", 0x50, False),
    ("run_widths", 0x54, False), ("object_runs", 0x58, False), ("object_run_count", 0x5C, False),
    ("cluster_runs", 0x60, False), ("cluster_run_count", 0x64, False), ("portals", 0x68, False),
    ("portal_user_ids", 0x6C, False), ("gate_geometry", 0x70, False), ("gate_indices", 0x78, False),
    ("clusters", 0x7C, False), ("cluster_records", 0x80, False), ("cluster_portals", 0x84, False),
    ("first_cells", 0x88, False), ("node_table_count", 0x90, False), ("path_code_width", 0x94, False),
    ("path_codes", 0x98, False), ("lod_distances", 0x9C, False), ("tile_table", 0xA0, False),
    ("light_records", 0x13C, False), ("light_data", 0x140, False), ("light_table", 0x144, False),
    ("codes_per_cell", 0x148, False),
]
HEADER_SIZE = 0x14C
MAGIC = 0xD600


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: occlusion_header.py <file>\n")
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
    except OSError as error:
        sys.stderr.write("error: %s: %s\n" % (argv[1], error.strerror))
        return 1
    if len(data) < HEADER_SIZE:
        sys.stderr.write("error: %s: shorter than the header\n" % argv[1])
        return 1
    order = None
    for candidate in ("<", ">"):
        if struct.unpack_from(candidate + "I", data, 0)[0] >> 16 == MAGIC:
            order = candidate
    if order is None:
        sys.stderr.write("error: %s: no occlusion data magic\n" % argv[1])
        return 1
    for name, offset, is_float in FIELDS:
        if is_float:
            print("%s %.9g" % (name, struct.unpack_from(order + "f", data, offset)[0]))
        else:
            print("%s %d" % (name, struct.unpack_from(order + "I", data, offset)[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
