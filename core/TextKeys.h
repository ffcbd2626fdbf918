// The text keys the code names in Txt("...") calls, gathered from the sources at
// build time (tools/text_keys.py), so --check-data can find every one of them.
#pragma once
#include <vector>

const std::vector<const char*>& UsedTextKeys();
