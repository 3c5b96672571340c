#include "state/contact_search_source.h"

ContactSearchSource::~ContactSearchSource() = default;
