// PLACEHOLDER: a helper fills this file.
namespace nav {}
