// SPDX-License-Identifier: MIT
// The tray icon's picture: the program's ball, drawn by the same recipe as the ball in the scene
// (with the theme's ball texture when there is one) into pixmaps of the usual tray sizes.
#pragma once

#include <memory>

#include <QIcon>
#include <QImage>

#include "platform/scene/Texture.h"

namespace swishy {

// The ball filling a square image of `size` pixels (with a one-pixel margin), clear around it.
QImage ballImage(int size, std::shared_ptr<const platform::Texture> texture);

// The ball at 16, 22, 24, 32, 48 and 64 pixels.
QIcon ballIcon(std::shared_ptr<const platform::Texture> texture);

}  // namespace swishy
