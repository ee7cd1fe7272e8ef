# Sourced by the font scripts: unpacks the npm package $1 into a temporary folder, left in $work (its
# files under $work/package) and removed when the calling script exits.
fetch_font_package()
{
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && npm pack --silent "$1" >/dev/null && tar xzf ./*.tgz)
}
