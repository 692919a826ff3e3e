// The route options page.
#pragma once
