#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The text of a key with its arguments filled in, in the language a job was started in: the
// window hands it to the worker at the start, so that the worker never asks the application's
// current language, which the user may switch meanwhile. Safe to call from any thread.
using ABStatusTexts =
    std::function<std::string(std::string_view key, const std::vector<std::string>& arguments)>;
