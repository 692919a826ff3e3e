// Placeholder: filled in by the PIN lock pages' change.
#pragma once
