# The application's texts: compiled from the Qt Linguist files of this folder into resources of
# `target` under ":/i18n/".
function(trelvane_add_translations target)
endfunction()
