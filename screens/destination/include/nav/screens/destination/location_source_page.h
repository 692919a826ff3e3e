// The location source and select-a-point menus.
#pragma once
