// SPDX-License-Identifier: MIT
// The program's drawing recipes: the shared colours, the ball, the hoop's picture stacks built
// from texture images or flat shapes, the texture loader and the score pop. A namespace without
// state: every call makes new, detached nodes and nothing is cached. Depends on the scene graph
// and the service interfaces only (no Qt, no X11).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/model/HoopGeometry.h"
#include "main/model/Palette.h"
#include "platform/core/Color.h"
#include "platform/core/Geometry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Texture.h"

namespace swishy::Art {

// Fixed colours of every procedural drawing; no palette ever recolours them.
inline constexpr platform::Color orange = platform::Color::srgb(0.91, 0.38, 0.16);     // rim line
inline constexpr platform::Color orangeHi = platform::Color::srgb(0.97, 0.52, 0.24);   // rim highlight, "+1"
inline constexpr platform::Color leather = platform::Color::srgb(0.89, 0.45, 0.16);    // ball disc
inline constexpr platform::Color seam = platform::Color::srgb(0.18, 0.11, 0.07);       // ball seams, edge
inline constexpr platform::Color board = platform::Color::srgb(0.96, 0.97, 0.98);      // backboard fill
inline constexpr platform::Color boardEdge = platform::Color::srgb(0.72, 0.76, 0.81);  // backboard stroke
inline constexpr platform::Color steel = platform::Color::srgb(0.44, 0.47, 0.52);      // pole
inline constexpr platform::Color steelHi = platform::Color::srgb(0.58, 0.62, 0.67);    // base stroke, pole shine
inline constexpr platform::Color baseDark = platform::Color::srgb(0.24, 0.27, 0.32);   // base fill
inline constexpr platform::Color outline = platform::Color::srgb(0.1, 0.11, 0.13, 0.55);  // rim outline

// The ball, centred on the returned container's origin, z 20: the texture as one 2r x 2r sprite,
// or without a texture a basketball of shapes (disc, seams, highlight, ring).
// The textured ball's sprite turns in steps of 5 degrees, each turn made once with a rotation for
// pixel art (PixelRotation.h), and is drawn square to the screen: see faceBall.
std::shared_ptr<platform::Node> ball(double radius, std::shared_ptr<const platform::Texture> texture);

// Shows the textured ball's picture turned as the ball node is (to the nearest step), drawn
// square to the screen. Called after each physics step, when the node has taken the body's
// rotation. A ball of shapes turns as it is.
void faceBall(platform::Node& ball);

// The largest texture each use takes, in pixels per side. The ball's picture is enlarged eight
// times for each of its turns (a 1024-pixel ball would take half a gigabyte and seconds); the
// hoop's layers are drawn at most about 1040 pixels tall on any screen.
inline constexpr int maxBallTextureSide = 128;
inline constexpr int maxLayerTextureSide = 1024;

// The resource `named` + ".png", decoded and, when a palette is given, recoloured through it
// (a recolouring that yields nothing leaves the image as loaded). Missing or unreadable:
// nothing. Wider or taller than `maxSide` pixels: nothing, after one line in the log naming the
// file and the limit (refused from the file's header where it tells the size, before decoding).
// Reads the file again on every call.
std::shared_ptr<const platform::Texture> texture(const std::string& named, const std::optional<Palette>& palette,
                                                 int maxSide);

// A sprite stretched over the geometry's whole art box, mirrored by a negative x scale when the
// hoop is flipped. No z position of its own.
std::shared_ptr<platform::Node> layer(std::shared_ptr<const platform::Texture> texture, const HoopGeometry& geometry);

// The stack behind the ball (z 10): the stand and head images, or where the head image is
// missing, the stand (when shown) and the backboard as flat shapes. The stand image is only used
// together with a head image.
std::shared_ptr<platform::Node> hoopLayers(const HoopGeometry& geometry, std::shared_ptr<const platform::Texture> head,
                                           std::shared_ptr<const platform::Texture> stand, bool showStand);

// The stack in front of the ball (z 30): the rim image, or the rim as three stroked lines
// (outline, rim, highlight).
std::shared_ptr<platform::Node> hoopFront(const HoopGeometry& geometry, std::shared_ptr<const platform::Texture> rim);

// A "+1" label at `point` (z 40) that swells, rises, fades and removes itself after 1.02 s.
std::shared_ptr<platform::Node> scorePop(platform::Point point);

// A short line of text centred at `point` that rises a little, stays a moment and fades away,
// removing itself: how the toy says something on screen (a second start, for one).
std::shared_ptr<platform::Node> note(const std::string& text, platform::Point point);

}  // namespace swishy::Art
