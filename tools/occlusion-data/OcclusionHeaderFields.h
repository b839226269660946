/*
 * Describes the baked block's header as data: the dump tool walks the rows in order and prints
 * each one, so a new field needs only a new row. The rows leave gaps; 0x04 and 0x34, for example,
 * have none.
 */
#pragma once

// The header fields occlusion-dump prints, in order; occlusion_header.py
// holds the same table.

#include <cstdint>

struct OcclusionHeaderField
{
    const char* name;
    // In bytes from the start of the header; the last row, a word at 0x148, ends at the header's
    // size, 0x14C.
    uint32_t offset;
    // Picks HeaderFloat over HeaderWord in the dump; a float marked false would print its bits as
    // an integer.
    bool isFloat;
};

inline constexpr OcclusionHeaderField kOcclusionHeaderFields[] = {
    {"magic_version", 0x00, false},     {"total_length", 0x08, false},
    {"size_threshold", 0x0C, true},     {"flags", 0x10, false},
    {"bounds_min_x", 0x14, true},       {"bounds_min_y", 0x18, true},
    {"bounds_min_z", 0x1C, true},       {"bounds_max_x", 0x20, true},
    {"bounds_max_y", 0x24, true},       {"bounds_max_z", 0x28, true},
    {"tile_nodes", 0x2C, false},        {"tile_codes", 0x30, false},
    {"tile_splits", 0x3C, false},       {"static_objects", 0x40, false},
    {"object_boxes", 0x44, false},      {"object_distances", 0x48, false},
    {"no_user_ids", 0x4C, false},       {"object_user_ids", 0x50, false},
    {"run_widths", 0x54, false},        {"object_runs", 0x58, false},
    {"object_run_count", 0x5C, false},  {"cluster_runs", 0x60, false},
    {"cluster_run_count", 0x64, false}, {"portals", 0x68, false},
    {"portal_user_ids", 0x6C, false},   {"gate_geometry", 0x70, false},
    {"gate_indices", 0x78, false},      {"clusters", 0x7C, false},
    {"cluster_records", 0x80, false},   {"cluster_portals", 0x84, false},
    {"first_cells", 0x88, false},       {"node_table_count", 0x90, false},
    {"path_code_width", 0x94, false},   {"path_codes", 0x98, false},
    {"lod_distances", 0x9C, false},     {"tile_table", 0xA0, false},
    {"light_records", 0x13C, false},    {"light_data", 0x140, false},
    {"light_table", 0x144, false},      {"codes_per_cell", 0x148, false},
};
