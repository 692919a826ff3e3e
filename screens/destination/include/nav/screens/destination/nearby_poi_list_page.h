#pragma once
// Placeholder: filled in by this change.
