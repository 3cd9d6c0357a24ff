# The program's icon at each size in `sizes`, drawn at build time from the one
# SVG source into `folder`; the list of PNG files goes to `out_var`.
set(POSTDESK_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/postdesk.svg)
set(POSTDESK_MAKE_ICO ${CMAKE_CURRENT_LIST_DIR}/make_ico.py)

function(postdesk_icon_pngs out_var folder)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(pngs)
    foreach(size IN LISTS ARGN)
        set(png ${folder}/postdesk-${size}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${POSTDESK_ICON_SVG} -o ${png}
            DEPENDS ${POSTDESK_ICON_SVG} VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()
