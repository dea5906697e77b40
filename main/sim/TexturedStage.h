// SPDX-License-Identifier: MIT
// The headless stage with the real texture files of a folder installed while it lives (decoded
// by Qt, recoloured by the theme palettes) and the scene presented at once: the one stage the
// benchmarks and the reliability suites play on.
#pragma once

#include <string>

#include "main/sim/Stage.h"
#include "platform/desktop/FileResources.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/desktop/Services.h"

namespace swishy {

class TexturedStage : public Stage {
public:
    explicit TexturedStage(const std::string& resourceDir, Config config = {})
        : Stage(config), resources_(resourceDir) {
        platform::Services s = platform::services();
        s.resources = &resources_;
        s.images = &images_;
        previous_ = platform::installServices(s);
        present();
    }
    ~TexturedStage() { platform::installServices(previous_); }

private:
    platform::FileResources resources_;
    platform::QtImageDecoder images_;
    platform::Services previous_{};
};

}  // namespace swishy
