// SPDX-License-Identifier: MIT
// A distance constraint between two points of the net, given as indices into its flat point list.
// A plain value: the net's links never change after the net is built.
#pragma once

namespace swishy {

struct Link {
    int a = 0;              // index of the first point
    int b = 0;              // index of the second point
    double rest = 0;        // points: length at construction
    double stiffness = 1;   // fraction of the length error corrected per pass: 1 structural, 0.12 shear
};

}  // namespace swishy
